import QtQuick
import TavroValdor

// A titled group of content with the theme's vertical rhythm.
Column {
    id: section
    property string title
    property string subtitle
    default property alias content: body.data
    spacing: 8

    Text {
        visible: section.title.length > 0
        text: section.title
        color: Theme.textDim
        font.family: Theme.fontFamily
        font.pixelSize: 13
        font.weight: Font.Medium
        leftPadding: 4
    }
    Text {
        visible: section.subtitle.length > 0
        width: section.width
        text: section.subtitle
        color: Theme.textMuted
        wrapMode: Text.Wrap
        font.family: Theme.fontFamily
        font.pixelSize: 12
        leftPadding: 4
    }
    Column {
        id: body
        width: section.width
        spacing: Theme.cardSpacing
    }
}
