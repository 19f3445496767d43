import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The notifications screen, pushed on the window's page stack from the connection screen's bell (its content arrives later).
PlaceholderPage {
    objectName: "notifications-page"
    title: "通知中心"
    icon: Theme.icons.notifications

    IconButton {
        objectName: "notifications-back"
        glyph: Theme.icons.arrowBack
        tip: "返回"
        onClicked: Nav.pop()
    }
}
