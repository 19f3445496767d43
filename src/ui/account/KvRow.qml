import QtQuick
import QtQuick.Layouts
import TavroValdor

// One label/value row: grey label left, the value bold and right-aligned.
RowLayout {
    id: row
    property string label
    property string value
    spacing: 12
    Body {
        Layout.topMargin: 6
        Layout.bottomMargin: 6
        text: row.label
        color: Theme.textMuted
    }
    Body {
        objectName: row.objectName ? row.objectName + "-value" : ""
        Layout.fillWidth: true
        horizontalAlignment: Text.AlignRight
        text: row.value
        elide: Text.ElideLeft
        font.weight: Font.Bold
    }
}
