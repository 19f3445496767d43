import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// A page's load that failed: the message centred over an outlined "重试" button. Children:
// <objectName>-text and `retryName`.
ColumnLayout {
    id: block
    property string message
    property string retryName
    signal retry()
    spacing: 12

    Body {
        objectName: block.objectName ? block.objectName + "-text" : ""
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignHCenter
        text: block.message
        color: Theme.textMuted
        wrapMode: Text.Wrap
    }
    Button {
        objectName: block.retryName
        Layout.alignment: Qt.AlignHCenter
        text: "重试"
        icon.source: ""
        onClicked: block.retry()
        contentItem: Row {
            spacing: 6
            MaterialIcon { icon: Theme.icons.refresh; size: 18; color: Theme.primary }
            Body { text: "重试"; color: Theme.primary }
        }
        background: Rectangle { radius: 18; color: "transparent"; border.color: Theme.outline; implicitHeight: 36; implicitWidth: 96 }
    }
}
