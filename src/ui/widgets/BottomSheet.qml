import QtQuick
import QtQuick.Controls
import QtQuick.Controls.Material
import TavroValdor

// A modal sheet rising from the bottom with a grab handle, rounded top corners and a dimmed scrim.
Popup {
    id: sheet
    property string title
    default property alias content: body.data
    parent: Overlay.overlay
    modal: true
    dim: true
    width: parent ? Math.min(parent.width, 560) : 400
    x: parent ? (parent.width - width) / 2 : 0
    y: parent ? parent.height - height : 0
    padding: 0
    closePolicy: Popup.CloseOnEscape | Popup.CloseOnPressOutside

    Overlay.modal: Rectangle { color: Qt.rgba(0, 0, 0, 0.55) }

    enter: Transition { NumberAnimation { property: "y"; from: sheet.parent ? sheet.parent.height : 0; duration: 180; easing.type: Easing.OutCubic } }
    exit: Transition { NumberAnimation { property: "opacity"; from: 1; to: 0; duration: 120 } }

    background: Rectangle {
        color: Theme.card
        radius: 24
        Rectangle { // squares the bottom corners
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.bottom: parent.bottom
            height: 24
            color: Theme.card
        }
    }

    contentItem: Column {
        spacing: 12
        topPadding: 10
        bottomPadding: 24
        Rectangle {
            anchors.horizontalCenter: parent.horizontalCenter
            width: 36
            height: 4
            radius: 2
            color: Qt.rgba(1, 1, 1, 0.24)
        }
        Text {
            visible: sheet.title.length > 0
            x: 20
            text: sheet.title
            color: Theme.text
            font.family: Theme.fontFamily
            font.pixelSize: 18
            font.weight: Font.Bold
        }
        Column {
            id: body
            x: 20
            width: sheet.width - 40
            spacing: 12
        }
    }
}
