import QtQuick
import QtQuick.Controls
import TavroValdor

// Small print: muted white, the caption size; the font family comes from the window.
Label {
    color: Theme.textMuted
    font.pixelSize: Theme.captionSize
}
