import QtQuick
import QtQuick.Controls
import TavroValdor

// Registration: its form arrives with the service agreement; for now the way back to sign-in.
PlaceholderPage {
    objectName: "register-page"
    title: "创建账号"
    icon: Theme.icons.account
    showBack: true
    onBack: StackView.view.pop()
}
