import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// A filled text input (#171B22, no outline, radius 14) with a floating label, a leading icon and
// an optional trailing item (e.g. the password's eye button).
TextField {
    id: field
    property string label
    property string leadingIcon
    property Item trailing: null
    readonly property bool floated: activeFocus || text.length > 0

    implicitHeight: Theme.inputHeight
    leftPadding: leadingIcon ? 52 : 16
    rightPadding: trailing ? 52 : 16
    topPadding: 24
    bottomPadding: 8
    font.pixelSize: Theme.headingSize
    color: Theme.text
    selectionColor: Theme.seed
    selectedTextColor: Theme.white
    placeholderText: ""
    verticalAlignment: TextInput.AlignVCenter
    Material.accent: Theme.primary

    background: Rectangle {
        radius: Theme.inputRadius
        color: Theme.card
        border.width: field.activeFocus ? 1.5 : 0
        border.color: Theme.primary

        MaterialIcon {
            visible: !!field.leadingIcon
            icon: field.leadingIcon
            size: 22
            color: field.activeFocus ? Theme.primary : Theme.textMuted
            anchors.left: parent.left
            anchors.leftMargin: 16
            anchors.verticalCenter: parent.verticalCenter
        }
        Body {
            text: field.label
            font.pixelSize: field.floated ? Theme.captionSize : Theme.headingSize
            color: field.activeFocus ? Theme.primary : Theme.textMuted
            x: field.leftPadding
            y: field.floated ? 8 : (parent.height - height) / 2
        }
    }

    onTrailingChanged: if (trailing) {
        trailing.parent = field
        trailing.anchors.right = field.right
        trailing.anchors.rightMargin = 6
        trailing.anchors.verticalCenter = field.verticalCenter
    }
}
