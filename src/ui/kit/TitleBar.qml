import QtQuick
import QtQuick.Layouts
import TavroValdor

// A flat title bar: #0E1116, title left-aligned, white, size 20, bold; actions on the right.
Rectangle {
    id: bar
    property string title
    property bool showBack: false
    signal back()
    default property alias actions: actionRow.data
    color: Theme.background
    implicitHeight: 56

    RowLayout {
        anchors.fill: parent
        anchors.leftMargin: bar.showBack ? 4 : Theme.pageMargin
        anchors.rightMargin: 8
        spacing: 4
        IconButton {
            objectName: bar.objectName ? bar.objectName + "-back" : ""
            visible: bar.showBack
            Accessible.name: "返回"
            glyph: "\ue5c4"
            iconColor: Theme.text
            onClicked: bar.back()
        }
        Heading {
            objectName: bar.objectName ? bar.objectName + "-title" : ""
            Layout.fillWidth: true
            text: bar.title
            elide: Text.ElideRight
            font.pixelSize: Theme.titleSize
        }
        Row {
            id: actionRow
            spacing: 0
        }
    }
}
