pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Layouts
import TavroValdor

// Live download and upload rates and, while connected, the session's totals.
Card {
    id: card
    required property ConnectionPageModel vm
    objectName: "conn-traffic"
    spacing: 12

    // One direction. The figures move every second: typed properties and aliases straight into
    // the texts, so a tick is a few property writes, not a round of script bindings.
    component Rate: ColumnLayout {
        id: rate
        required property string key
        required property string label
        required property string icon
        required property color tint
        property alias number: number.text
        property alias unit: unit.text
        Layout.fillWidth: true
        Layout.preferredWidth: 1
        spacing: 4
        Row {
            spacing: 4
            MaterialIcon {
                anchors.verticalCenter: parent.verticalCenter
                icon: rate.icon
                size: 16
                color: rate.tint
            }
            Body {
                anchors.verticalCenter: parent.verticalCenter
                text: rate.label
                color: Theme.textMuted
                font.pixelSize: Theme.noteSize
            }
        }
        Row {
            spacing: 4
            Heading {
                id: number
                objectName: "conn-" + rate.key + "-rate"
                textFormat: Text.PlainText // redrawn every second: no markup check
                color: rate.tint
                font.pixelSize: Theme.displaySize
            }
            Body {
                id: unit
                objectName: "conn-" + rate.key + "-unit"
                anchors.baseline: number.baseline
                textFormat: Text.PlainText
                color: Theme.textMuted
                font.pixelSize: Theme.noteSize
            }
        }
    }

    RowLayout {
        width: parent.width
        spacing: 0
        Rate {
            key: "down"
            label: "下载"
            icon: Theme.icons.arrowDown
            tint: Theme.teal
            number: card.vm.downNumber
            unit: card.vm.downUnit
        }
        Rate {
            key: "up"
            label: "上传"
            icon: Theme.icons.arrowUp
            tint: Theme.blue
            number: card.vm.upNumber
            unit: card.vm.upUnit
        }
    }
    Caption {
        objectName: "conn-session"
        visible: text.length > 0
        width: parent.width
        text: card.vm.session
        textFormat: Text.PlainText
    }
}
