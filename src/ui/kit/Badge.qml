import QtQuick
import TavroValdor

// A small pill: a count (hidden at 0) or a short label, teal by default.
Rectangle {
    id: badge
    property int count: -1
    property string label
    property color tint: Theme.teal
    property color textColor: Theme.textOnTeal
    readonly property string shown: label.length > 0 ? label : (count > 99 ? "99+" : String(count))
    visible: label.length > 0 || count > 0
    color: tint
    radius: height / 2
    height: 18
    width: Math.max(height, badgeText.implicitWidth + 10)

    Body {
        id: badgeText
        objectName: badge.objectName ? badge.objectName + "-text" : ""
        anchors.centerIn: parent
        text: badge.shown
        color: badge.textColor
        font.pixelSize: Theme.tinySize
        font.weight: Font.Bold
    }
}
