pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "账户充值": a preset chip or a custom amount; the result is a snack bar of 5 s.
AppDialog {
    id: dialog
    objectName: "topup-dialog"
    title: "账户充值"
    busy: form.submitting
    primaryText: form.buttonText
    secondaryText: "取消"
    onSecondary: dialog.close()
    onPrimary: form.submit().then(function (outcome) {
        if (!outcome.text)
            return
        if (outcome.close)
            dialog.close()
        Nav.snack(outcome.text, { duration: outcome.duration })
    })

    TopupDialogModel { id: form }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 12
        Body {
            text: "选择充值金额"
            color: Theme.textMuted
            font.pixelSize: Theme.noteSize
        }
        Flow {
            Layout.fillWidth: true
            spacing: 8
            Repeater {
                model: form.presets
                Button {
                    required property int modelData
                    objectName: "topup-chip-" + modelData
                    id: chip
                    readonly property bool selected: form.selectedChip === modelData
                    text: "¥" + modelData
                    checkable: false
                    enabled: !form.submitting
                    onClicked: form.choosePreset(modelData)
                    // Drawn by hand: the style's raised button is a shader effect the software
                    // renderer leaves out, and the selected chip looked like the others.
                    contentItem: Body {
                        text: chip.text
                        color: chip.selected ? Theme.background : Theme.text
                        horizontalAlignment: Text.AlignHCenter
                        verticalAlignment: Text.AlignVCenter
                        font.weight: chip.selected ? Font.DemiBold : Font.Normal
                    }
                    background: Rectangle {
                        implicitWidth: 72
                        implicitHeight: 36
                        radius: 18
                        color: chip.selected ? Theme.teal : "transparent"
                        border.width: chip.selected ? 0 : 1
                        border.color: Theme.outline
                        opacity: chip.enabled ? 1 : 0.5
                    }
                }
            }
        }
        TextField {
            objectName: "topup-custom"
            Layout.fillWidth: true
            placeholderText: "自定义金额（元）"
            leftPadding: 28
            inputMethodHints: Qt.ImhFormattedNumbersOnly
            enabled: !form.submitting
            text: form.customText
            onTextEdited: form.customText = text
            Body {
                x: 10
                anchors.verticalCenter: parent.verticalCenter
                text: "¥ "
                color: Theme.textSecondary
                font.pixelSize: Theme.itemSize
            }
        }
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: note.implicitHeight + 20
            radius: 10
            color: Theme.seedSoft
            Body {
                id: note
                x: 10
                y: 10
                width: parent.width - 20
                text: "提交后按单号转账并填写备注，到账后自动入账。"
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                font.pixelSize: Theme.noteSize
            }
        }
    }
}
