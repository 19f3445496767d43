import QtQuick
import TavroValdor

// A small rounded label in its colour on a faint background of the same colour.
Rectangle {
    id: badge
    property string text
    property color tint: Theme.teal
    radius: 6
    implicitHeight: 18
    implicitWidth: label.implicitWidth + 10
    color: Theme.tint(tint, 0.15)
    Body {
        id: label
        anchors.centerIn: parent
        text: badge.text
        color: badge.tint
        font.pixelSize: Theme.tinySize
        font.weight: Font.DemiBold
    }
}
