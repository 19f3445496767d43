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

    RowLayout {
        width: parent.width
        spacing: 0
        Repeater {
            model: [
                { key: "down", label: "下载", icon: Theme.icons.arrowDown, tint: Theme.teal },
                { key: "up", label: "上传", icon: Theme.icons.arrowUp, tint: Theme.blue }
            ]
            ColumnLayout {
                id: columnDelegate
                required property var modelData
                required property int index
                Layout.fillWidth: true
                Layout.preferredWidth: 1
                spacing: 4
                Row {
                    spacing: 4
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: columnDelegate.modelData.icon
                        size: 16
                        color: columnDelegate.modelData.tint
                    }
                    Body {
                        anchors.verticalCenter: parent.verticalCenter
                        text: columnDelegate.modelData.label
                        color: Theme.textMuted
                        font.pixelSize: Theme.noteSize
                    }
                }
                Row {
                    spacing: 4
                    Heading {
                        objectName: "conn-" + columnDelegate.modelData.key + "-rate"
                        text: columnDelegate.modelData.key === "down" ? card.vm.downNumber : card.vm.upNumber
                        textFormat: Text.PlainText // redrawn every second: no markup check
                        color: columnDelegate.modelData.tint
                        font.pixelSize: Theme.displaySize
                    }
                    Body {
                        objectName: "conn-" + columnDelegate.modelData.key + "-unit"
                        anchors.baseline: parent.children[0].baseline
                        text: columnDelegate.modelData.key === "down" ? card.vm.downUnit : card.vm.upUnit
                        textFormat: Text.PlainText
                        color: Theme.textMuted
                        font.pixelSize: Theme.noteSize
                    }
                }
            }
        }
    }
    Caption {
        objectName: "conn-session"
        visible: card.vm.session.length > 0
        width: parent.width
        text: card.vm.session
        textFormat: Text.PlainText
    }
}
