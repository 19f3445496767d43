import QtQuick
import QtQuick.Layouts
import TavroValdor

// A tinted one-line notice with a leading icon (good news in teal, failures in red).
Rectangle {
    id: notice
    property color tint: Theme.teal
    property string icon
    property string text
    implicitHeight: row.implicitHeight + 24
    radius: 14
    color: Theme.tint(tint, 0.12)
    border.width: 1
    border.color: Theme.tint(tint, 0.4)

    RowLayout {
        id: row
        anchors.fill: parent
        anchors.margins: 12
        spacing: 10
        MaterialIcon {
            Layout.alignment: Qt.AlignTop
            icon: notice.icon
            size: 20
            color: notice.tint
        }
        Body {
            objectName: notice.objectName ? notice.objectName + "-text" : ""
            Layout.fillWidth: true
            text: notice.text
            wrapMode: Text.Wrap
            color: notice.tint
            font.pixelSize: Theme.noteSize
            lineHeight: 1.2
        }
    }
}
