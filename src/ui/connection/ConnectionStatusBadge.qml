import QtQuick
import TavroValdor

// The status pill over the power button: the status word and a dot in the status tone.
Rectangle {
    id: badge
    required property ConnectionPageModel vm
    objectName: "conn-status-badge"
    implicitWidth: statusRow.implicitWidth + 28
    implicitHeight: 32
    radius: 16
    color: Theme.tint(Theme.toneColor(badge.vm.statusTone), 0.12)
    border.width: 1
    border.color: Theme.tint(Theme.toneColor(badge.vm.statusTone), 0.35)
    Row {
        id: statusRow
        anchors.centerIn: parent
        spacing: 8
        Rectangle {
            objectName: "conn-status-dot"
            anchors.verticalCenter: parent.verticalCenter
            width: 8
            height: 8
            radius: 4
            color: Theme.toneColor(badge.vm.statusTone)
        }
        Body {
            objectName: "conn-status"
            anchors.verticalCenter: parent.verticalCenter
            text: badge.vm.statusLabel
            color: Theme.toneColor(badge.vm.statusTone)
            font.weight: Font.DemiBold
        }
    }
}
