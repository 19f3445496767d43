import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// A list tile: icon, title with an optional subtitle, and a chevron.
ItemDelegate {
    id: tile
    property string glyph
    property string title
    property string subtitle
    property color tint: Theme.textSecondary
    property color titleColor: Theme.text
    property bool chevron: true
    padding: 0
    topPadding: 10
    bottomPadding: 10
    horizontalPadding: 0
    background: Rectangle { color: tile.down ? Theme.tint(Theme.white, 0.06) : "transparent"; radius: 8 }
    contentItem: RowLayout {
        spacing: 12
        MaterialIcon { icon: tile.glyph; size: 22; color: tile.tint }
        // The texts fill the column, so that it takes the row's width and they start beside the icon.
        ColumnLayout {
            Layout.fillWidth: true
            spacing: 2
            Body {
                Layout.fillWidth: true
                elide: Text.ElideRight
                text: tile.title
                color: tile.titleColor
                font.pixelSize: Theme.itemSize
            }
            Caption {
                objectName: tile.objectName ? tile.objectName + "-subtitle" : ""
                Layout.fillWidth: true
                elide: Text.ElideRight
                visible: tile.subtitle.length > 0
                text: tile.subtitle
            }
        }
        MaterialIcon {
            visible: tile.chevron
            icon: Theme.icons.chevronRight
            size: 20
            color: Theme.textMuted
        }
    }
}
