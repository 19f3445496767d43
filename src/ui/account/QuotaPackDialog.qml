pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "加购流量包": three packs paid at once from the balance.
AppDialog {
    id: dialog
    objectName: "pack-dialog"
    title: "加购流量包"
    busy: form.busy
    secondaryText: "关闭"
    onSecondary: dialog.close()
    // The "去充值" of a balance refusal: opens the top-up dialog (over this one while it is open).
    property var openTopup: null

    QuotaPackDialogModel { id: form }

    function buy(code) {
        form.buy(code).then(function (outcome) {
            if (!outcome.text)
                return
            if (outcome.close)
                dialog.close()
            if (outcome.action) {
                const openTopup = dialog.openTopup
                Nav.snack(outcome.text, { action: outcome.action }).then(function (acted) {
                    if (acted === true && openTopup)
                        openTopup()
                })
            } else {
                Nav.snack(outcome.text)
            }
        })
    }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 10
        RowLayout {
            spacing: 6
            MaterialIcon { icon: Theme.icons.bolt; size: 18; color: Theme.amber }
            Body {
                Layout.fillWidth: true
                text: "选择需要加购的流量包，从账户余额即时扣费到账。"
                color: Theme.textMuted
                wrapMode: Text.Wrap
                font.pixelSize: Theme.noteSize
            }
        }
        Repeater {
            model: form.packs
            RowLayout {
                id: rowDelegate
                required property var modelData
                Layout.fillWidth: true
                spacing: 10
                Body {
                    Layout.fillWidth: true
                    text: rowDelegate.modelData.label
                    font.pixelSize: Theme.itemSize
                }
                Heading {
                    text: rowDelegate.modelData.price
                    color: Theme.teal
                    font.pixelSize: Theme.itemSize
                }
                Button {
                    objectName: "pack-buy-" + rowDelegate.modelData.code
                    text: form.buying === rowDelegate.modelData.code ? "" : "加购"
                    enabled: !form.busy
                    flat: true
                    Material.foreground: Theme.teal
                    background: Rectangle {
                        implicitWidth: 64
                        implicitHeight: 34
                        radius: 17
                        color: "transparent"
                        border.color: parent.enabled ? Theme.teal : Theme.outline
                    }
                    BusyIndicator {
                        anchors.centerIn: parent
                        implicitWidth: 22
                        implicitHeight: 22
                        visible: form.buying === rowDelegate.modelData.code
                        running: visible
                    }
                    onClicked: dialog.buy(rowDelegate.modelData.code)
                }
            }
        }
    }
}
