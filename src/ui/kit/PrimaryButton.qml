import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The filled primary button: full width, height 52, radius 14, text 16 semi-bold. While `busy`
// it is disabled and shows a 22 x 22 progress ring instead of its text.
Button {
    id: control
    property bool busy: false
    property color fill: Theme.seed
    enabled: !busy
    implicitHeight: Theme.buttonHeight
    font.pixelSize: Theme.buttonTextSize
    font.weight: Font.DemiBold
    hoverEnabled: true
    padding: 0
    topInset: 0
    bottomInset: 0
    leftInset: 0
    rightInset: 0

    background: Rectangle {
        radius: Theme.buttonRadius
        FocusRing { shown: control.visualFocus }
        color: control.enabled || control.busy ? control.fill : Theme.tint(Theme.white, 0.12)
        opacity: control.busy ? 0.7 : 1
        Rectangle {
            anchors.fill: parent
            radius: parent.radius
            color: Theme.white
            opacity: control.down ? 0.16 : (control.hovered ? 0.08 : 0)
        }
    }
    contentItem: Item {
        implicitHeight: Theme.buttonHeight
        Text {
            objectName: control.objectName ? control.objectName + "-text" : ""
            anchors.centerIn: parent
            visible: !control.busy
            text: control.text
            font: control.font
            color: control.enabled ? Theme.white : Theme.textDisabled
        }
        ProgressRing {
            objectName: control.objectName ? control.objectName + "-progress" : ""
            anchors.centerIn: parent
            width: 22
            height: 22
            stroke: 2.4
            color: Theme.white
            visible: control.busy
        }
    }
}
