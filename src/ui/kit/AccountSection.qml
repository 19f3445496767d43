import QtQuick
import QtQuick.Layouts
import TavroValdor

// A section of the account screens: a card with a bold 16 pt title, a divider under it, and the
// section's body below. Children: <objectName>-title.
Rectangle {
    id: section
    property string title
    default property alias content: body.data
    property alias spacing: body.spacing
    color: Theme.card
    radius: Theme.cardRadius
    implicitHeight: column.implicitHeight + 2 * Theme.cardPadding

    ColumnLayout {
        id: column
        x: Theme.cardPadding
        y: Theme.cardPadding
        width: section.width - 2 * Theme.cardPadding
        spacing: 10

        Heading {
            objectName: section.objectName ? section.objectName + "-title" : ""
            Layout.fillWidth: true
            visible: section.title.length > 0
            text: section.title
        }
        Rectangle {
            Layout.fillWidth: true
            visible: section.title.length > 0
            height: 1
            color: Theme.outline
        }
        Column {
            id: body
            Layout.fillWidth: true
            spacing: 8
        }
    }
}
