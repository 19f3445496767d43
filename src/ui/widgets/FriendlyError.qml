import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// An error shown as a calm card: icon, message and an optional retry.
Card {
    id: root
    property string message
    property string retryText: "重试"
    property bool retryable: true
    signal retry()

    Row {
        spacing: 12
        width: parent.width
        MaterialIcon {
            icon: Theme.icons.errorOutline
            color: Theme.error
            size: 22
        }
        Text {
            objectName: root.objectName ? root.objectName + "-text" : ""
            width: parent.width - 34
            text: root.message
            color: Theme.textSecondary
            wrapMode: Text.Wrap
            font.family: Theme.fontFamily
            font.pixelSize: Theme.bodySize
            anchors.verticalCenter: parent.verticalCenter
        }
    }
    Button {
        objectName: root.objectName ? root.objectName + "-retry" : ""
        visible: root.retryable
        flat: true
        text: root.retryText
        font.family: Theme.fontFamily
        Material.foreground: Theme.primary
        onClicked: root.retry()
    }
}
