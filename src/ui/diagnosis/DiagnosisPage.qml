import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The network diagnosis screen, pushed on the window's page stack from the connection screen (its content arrives later).
PlaceholderPage {
    objectName: "diagnosis-page"
    title: "一键线路体检"
    icon: Theme.icons.shield

    IconButton {
        objectName: "diagnosis-back"
        glyph: Theme.icons.arrowBack
        tip: "返回"
        onClicked: Nav.pop()
    }
}
