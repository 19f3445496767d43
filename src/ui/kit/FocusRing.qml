import QtQuick
import TavroValdor

// The keyboard focus mark: a ring just outside the item it is placed in, shown while that item has
// the focus from the keyboard. Pointer use shows nothing.
Rectangle {
    property bool shown: parent ? parent.activeFocus : false
    property real gap: 2
    anchors.fill: parent
    anchors.margins: -gap
    // Any parent that has a radius lends it; the linter only knows the parent as an Item.
    radius: (parent && parent.radius !== undefined ? parent.radius : 8) + gap // qmllint disable type
    color: "transparent"
    border.width: 2
    border.color: Theme.primary
    visible: shown
}
