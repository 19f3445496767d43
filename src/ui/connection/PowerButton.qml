import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The large power button with its halo, teal while connected; a ring turns while busy.
Item {
    id: button
    required property ConnectionPageModel vm
    implicitWidth: 184
    implicitHeight: 184
    readonly property color tint: button.vm.powerActive ? Theme.teal : Theme.seed
    signal clicked()

    Rectangle { // outer halo
        anchors.centerIn: parent
        width: 180
        height: 180
        radius: 90
        color: "transparent"
        border.width: 2
        border.color: Theme.tint(button.tint, button.vm.powerActive ? 0.35 : 0.18)
    }
    Rectangle {
        anchors.centerIn: parent
        width: 158
        height: 158
        radius: 79
        color: Theme.tint(button.tint, button.vm.powerActive ? 0.16 : 0.10)
    }
    RoundButton {
        id: power
        objectName: "conn-power"
        anchors.centerIn: parent
        width: 128
        height: 128
        radius: 64
        enabled: button.vm.powerEnabled
        padding: 0
        hoverEnabled: true
        onClicked: button.clicked()
        background: Rectangle {
            radius: 64
            gradient: Gradient {
                GradientStop { position: 0; color: Qt.lighter(button.tint, 1.18) }
                GradientStop { position: 1; color: Qt.darker(button.tint, 1.12) }
            }
            Rectangle {
                anchors.fill: parent
                radius: 64
                color: Theme.white
                opacity: power.down ? 0.16 : (power.hovered ? 0.07 : 0)
            }
        }
        contentItem: Item {
            MaterialIcon {
                objectName: "conn-power-icon"
                anchors.centerIn: parent
                visible: !button.vm.powerBusy
                icon: Theme.icons.power
                size: 64
                color: button.vm.powerActive ? Theme.iconOnTeal : Theme.white
            }
            ProgressRing {
                objectName: "conn-power-progress"
                anchors.centerIn: parent
                width: 56
                height: 56
                stroke: 4
                color: Theme.white
                visible: button.vm.powerBusy
            }
        }
    }
}
