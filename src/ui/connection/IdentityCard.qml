import QtQuick
import QtQuick.Layouts
import TavroValdor

// The exit's identity while connected (line number, place, network, exit address, how long the
// line has run, the exit check), a placeholder otherwise.
Card {
    id: card
    required property ConnectionPageModel vm
    objectName: "conn-identity"
    spacing: 10

    RowLayout {
        visible: !card.vm.identityShown
        width: parent.width
        spacing: 10
        MaterialIcon {
            icon: Theme.icons.shield
            size: 20
            color: Theme.grey
        }
        Body {
            objectName: "conn-identity-placeholder"
            Layout.fillWidth: true
            text: card.vm.identityPlaceholder
            wrapMode: Text.Wrap
            color: Theme.grey
        }
    }

    Column {
        visible: card.vm.identityShown
        width: parent.width
        spacing: 8

        RowLayout {
            width: parent.width
            spacing: 8
            MaterialIcon {
                icon: Theme.icons.shield
                size: 20
                color: Theme.teal
            }
            Heading {
                objectName: "conn-identity-title"
                Layout.fillWidth: true
                text: "海外专线"
            }
        }
        Row {
            visible: card.vm.lineNo.length > 0
            spacing: 0
            Body {
                objectName: "conn-line-no"
                anchors.verticalCenter: parent.verticalCenter
                text: "专线号 " + card.vm.lineNo
                color: Theme.textSecondary
                font.pixelSize: Theme.noteSize
            }
            HelpBubble {
                objectName: "conn-line-help"
                anchors.verticalCenter: parent.verticalCenter
                title: "什么是专线号？"
                body: "这是您专属海外专线的永久编号，永不改变。若需报障或咨询，报上专线号即可让我们快速定位您的线路。"
                iconSize: 14
            }
        }
        Heading {
            objectName: "conn-location"
            visible: card.vm.location.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.vm.location
            font.pixelSize: Theme.titleSize
        }
        Body {
            objectName: "conn-network"
            visible: card.vm.network.length > 0
            width: parent.width
            wrapMode: Text.Wrap
            text: card.vm.network
            color: Theme.teal
            font.pixelSize: Theme.noteSize
            font.weight: Font.Medium
        }
        Rectangle {
            visible: card.vm.exitIp.length > 0
            width: parent.width
            height: 1
            color: Theme.outline
        }
        RowLayout {
            visible: card.vm.exitIp.length > 0
            width: parent.width
            spacing: 8
            Body {
                text: "出口 IP"
                color: Theme.textMuted
                font.pixelSize: Theme.noteSize
            }
            Text {
                objectName: "conn-exit-ip"
                Layout.fillWidth: true
                text: card.vm.exitIp
                elide: Text.ElideRight
                color: Theme.text
                font.family: "monospace"
                font.pixelSize: Theme.bodySize
                font.weight: Font.DemiBold
            }
            IconButton {
                objectName: "conn-copy-ip"
                implicitWidth: 36
                implicitHeight: 36
                glyph: Theme.icons.copy
                iconSize: 18
                tip: "复制"
                onClicked: Nav.snack(card.vm.copyExitIp().text)
            }
        }
        Body {
            objectName: "conn-stable-run"
            visible: card.vm.stableRun.length > 0
            text: card.vm.stableRun
            color: Theme.textSecondary
            font.pixelSize: Theme.noteSize
        }
        Row {
            spacing: 8
            Rectangle {
                anchors.verticalCenter: parent.verticalCenter
                width: 8
                height: 8
                radius: 4
                color: Theme.toneColor(card.vm.verdictTone)
            }
            Body {
                objectName: "conn-verdict"
                anchors.verticalCenter: parent.verticalCenter
                text: card.vm.verdictText
                color: Theme.toneColor(card.vm.verdictTone)
                font.pixelSize: Theme.noteSize
            }
        }
    }
}
