import QtQuick
import QtQuick.Controls
import TavroValdor

// Running text: white, the body size; the font family comes from the window.
Label {
    color: Theme.text
    font.pixelSize: Theme.bodySize
}
