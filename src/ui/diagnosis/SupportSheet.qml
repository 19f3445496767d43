import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "联系我们": a short description and the automatic environment snapshot, sent as one ticket.
// The snapshot is built when the sheet opens; the description lives only while it is shown.
BottomSheet {
    id: sheet
    objectName: "support-sheet"
    title: "联系我们"
    focusItem: description

    SupportSheetModel { id: vm }
    onClosed: vm.discard() // closed by hand or after a sent ticket: the sheet's state goes

    function openFor(diagnosis) {
        vm.prepare(diagnosis).then(function (outcome) {
            if (outcome.ok)
                sheet.open()
        })
    }

    Body {
        objectName: "support-intro"
        width: parent ? parent.width : 0
        text: "自助没能解决？把问题发给我们——已自动附上诊断信息，您无需描述技术细节。"
        color: Theme.textSecondary
        wrapMode: Text.Wrap
        lineHeight: 1.3
    }

    Rectangle {
        width: parent ? parent.width : 0
        height: 3 * 22 + 24
        radius: Theme.inputRadius
        color: Theme.cardHigh
        border.width: description.activeFocus ? 1 : 0
        border.color: Theme.primary
        ScrollView {
            anchors.fill: parent
            anchors.margins: 4
            TextArea {
                id: description
                objectName: "support-description"
                text: vm.description
                placeholderText: "简单描述遇到的问题（可留空）"
                placeholderTextColor: Theme.textDisabled
                color: Theme.text
                wrapMode: TextEdit.Wrap
                font.pixelSize: Theme.bodySize
                background: Item {}
                // Input stops at the model's limit.
                onTextChanged: {
                    if (text.length > vm.maxLength)
                        remove(vm.maxLength, text.length)
                    vm.description = text
                }
            }
        }
    }
    Caption {
        objectName: "support-counter"
        width: parent ? parent.width : 0
        horizontalAlignment: Text.AlignRight
        text: vm.counter
    }

    Rectangle {
        width: parent ? parent.width : 0
        implicitHeight: snapshotText.implicitHeight + 20
        radius: 12
        color: Theme.tint(Theme.white, 0.05)
        Caption {
            id: snapshotText
            objectName: "support-snapshot"
            x: 10
            y: 10
            width: parent.width - 20
            text: "将附上：" + vm.snapshot
            wrapMode: Text.Wrap // at the separators between values, never inside one when it fits
        }
    }

    PrimaryButton {
        objectName: "support-submit"
        width: parent ? parent.width : 0
        text: "提交"
        busy: vm.submitting
        onClicked: {
            vm.submit().then(function (outcome) {
                if (outcome.close)
                    sheet.close()
                Nav.say(outcome)
            })
        }
    }
}
