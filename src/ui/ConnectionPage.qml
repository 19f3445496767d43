import QtQuick
import TavroValdor

// The connection tab (its full screen arrives with the connection screen).
PlaceholderPage {
    objectName: "connection-page"
    title: "Tavro Valdor"
    icon: Theme.icons.power
    note: "连接状态：" + AppState.connStatus.label

    IconButton {
        objectName: "conn-logout"
        icon: Theme.icons.logout
        tip: "退出登录"
        onClicked: AppState.auth.signOut()
    }
}
