import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A small dim help icon; a tap opens a sheet from the bottom with the title in bold and the text.
Item {
    id: bubble
    objectName: "help-bubble"
    property string title
    property string body
    property int iconSize: 14
    implicitWidth: 36
    implicitHeight: 36
    Accessible.role: Accessible.Button
    Accessible.name: "说明：" + title
    Accessible.onPressAction: sheet.open()
    activeFocusOnTab: true
    Keys.onSpacePressed: sheet.open()
    Keys.onReturnPressed: sheet.open()
    FocusRing { radius: 18 }

    MaterialIcon {
        anchors.centerIn: parent
        icon: Theme.icons.helpOutline
        size: bubble.iconSize
        color: Theme.textMuted
    }
    // The circular touch area, radius 18.
    Rectangle {
        anchors.fill: parent
        radius: 18
        color: Theme.white
        opacity: tap.pressed ? 0.12 : (tap.containsMouse ? 0.06 : 0)
    }
    MouseArea {
        id: tap
        anchors.fill: parent
        hoverEnabled: true
        cursorShape: Qt.PointingHandCursor
        // Only the circle of radius 18 answers.
        function inCircle(x, y) {
            const dx = x - width / 2, dy = y - height / 2
            return dx * dx + dy * dy <= 18 * 18
        }
        onPressed: (mouse) => { mouse.accepted = inCircle(mouse.x, mouse.y) }
        onClicked: sheet.open()
    }

    BottomSheet {
        id: sheet
        objectName: bubble.objectName + "-sheet"
        title: bubble.title
        Body {
            objectName: bubble.objectName + "-sheet-body"
            width: parent.width
            text: bubble.body
            wrapMode: Text.Wrap
            lineHeight: 1.35
            color: Theme.textSecondary
        }
    }
}
