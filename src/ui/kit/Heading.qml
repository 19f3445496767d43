import QtQuick
import QtQuick.Controls
import TavroValdor

// A title: bold, white, the heading size; the font family comes from the window.
Label {
    color: Theme.text
    font.pixelSize: Theme.headingSize
    font.weight: Font.Bold
}
