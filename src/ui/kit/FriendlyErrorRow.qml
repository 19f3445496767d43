import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// A section that failed to load: a cloud-off icon, the grey message taking the remaining width,
// and a "重试" text button. Children: <objectName>-text, <objectName>-retry.
RowLayout {
    id: row
    property string message
    signal retry()
    spacing: 10

    MaterialIcon {
        icon: Theme.icons.cloudOff
        size: 20
        color: Theme.textMuted
    }
    Body {
        objectName: row.objectName ? row.objectName + "-text" : ""
        Layout.fillWidth: true
        text: row.message
        wrapMode: Text.Wrap
        color: Theme.textMuted
    }
    Button {
        objectName: row.objectName ? row.objectName + "-retry" : ""
        flat: true
        text: "重试"
        font.pixelSize: Theme.bodySize
        Material.foreground: Theme.primary
        onClicked: row.retry()
    }
}
