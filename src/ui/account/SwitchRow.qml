import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// A switch with a title and a subtitle. `toggledTo` reports the user's change; `checked` follows
// the model (the switch never keeps a state of its own).
RowLayout {
    id: row
    property string title
    property string subtitle
    property bool checked
    property bool busy
    signal toggledTo(bool on)
    spacing: 12
    ColumnLayout {
        Layout.fillWidth: true
        spacing: 2
        Body {
            text: row.title
            font.pixelSize: Theme.itemSize
        }
        Caption {
            Layout.fillWidth: true
            text: row.subtitle
            wrapMode: Text.Wrap
        }
    }
    BusyIndicator {
        visible: row.busy
        running: visible
        implicitWidth: 24
        implicitHeight: 24
    }
    Switch {
        objectName: row.objectName ? row.objectName + "-switch" : ""
        enabled: row.enabled
        checked: row.checked
        Material.accent: Theme.teal
        // The handle's shadow is a shader effect, which the software renderer (no GPU, remote
        // sessions) does not draw, and the handle with it: keep the handle flat so it always shows.
        Component.onCompleted: indicator.Material.elevation = 0
        onToggled: {
            const wanted = checked
            checked = Qt.binding(function () { return row.checked })
            row.toggledTo(wanted)
        }
    }
}
