import QtQuick
import TavroValdor

// One glyph of the bundled Material Icons font; `icon` is a code point from Theme.icons.
Text {
    property string icon
    property int size: 24
    text: icon
    color: Theme.text
    font.family: Theme.iconFamily
    font.pixelSize: size
    width: size
    height: size
    horizontalAlignment: Text.AlignHCenter
    verticalAlignment: Text.AlignVCenter
    renderType: Text.QtRendering
}
