import QtQuick
import TavroValdor

// A flat card: #171B22, corner radius 18; children are laid out in a padded column.
Rectangle {
    id: card
    default property alias content: column.data
    property int padding: Theme.cardPadding
    property alias spacing: column.spacing
    color: Theme.card
    radius: Theme.cardRadius
    implicitWidth: column.implicitWidth + 2 * padding
    implicitHeight: column.implicitHeight + 2 * padding

    Column {
        id: column
        x: card.padding
        y: card.padding
        width: card.width - 2 * card.padding
        spacing: 8
    }
}
