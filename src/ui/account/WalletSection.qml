pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The wallet: balance with "+ 充值", the balance-due warning, and the recent transactions.
SectionLoader {
    id: root
    required property AccountPageModel vm
    signal topupRequested()
    status: vm.walletState
    errorName: "account-wallet-error"
    onRetry: root.vm.retryWallet()

    placeholder: WalletSkeleton {
        objectName: "account-wallet-skeleton"
        width: parent.width
    }
    ColumnLayout {
        width: parent.width
        spacing: 10

        RowLayout {
            Layout.fillWidth: true
            ColumnLayout {
                spacing: 2
                Caption {
                    text: "余额"
                }
                RowLayout {
                    spacing: 2
                    Body {
                        Layout.alignment: Qt.AlignBaseline
                        text: "¥"
                    }
                    Heading {
                        objectName: "account-balance"
                        Layout.alignment: Qt.AlignBaseline
                        text: root.vm.balanceText
                        font.pixelSize: Theme.displaySize
                    }
                }
            }
            Item { Layout.fillWidth: true }
            Button {
                objectName: "account-topup"
                text: "+ 充值"
                Material.background: Theme.seedSoft
                Material.foreground: Theme.primary
                Material.elevation: 0
                onClicked: root.topupRequested()
            }
        }

        Rectangle {
            objectName: "account-due-warning"
            Layout.fillWidth: true
            visible: root.vm.dueWarning.length > 0
            implicitHeight: dueRow.implicitHeight + 20
            radius: 12
            color: Theme.tint(Theme.amber, 0.08)
            border.color: Theme.amber
            border.width: 1
            RowLayout {
                id: dueRow
                x: 10
                y: 10
                width: parent.width - 20
                spacing: 8
                MaterialIcon { icon: Theme.icons.warning; size: 18; color: Theme.amber }
                Body {
                    objectName: "account-due-warning-text"
                    Layout.fillWidth: true
                    text: root.vm.dueWarning
                    color: Theme.amber
                    wrapMode: Text.Wrap
                    font.pixelSize: Theme.noteSize
                }
            }
        }

        Rectangle {
            Layout.fillWidth: true
            implicitHeight: 1
            color: Theme.outline
        }

        RowLayout {
            objectName: "account-txn-empty"
            Layout.fillWidth: true
            visible: root.vm.txnRows.length === 0
            spacing: 8
            MaterialIcon { icon: Theme.icons.receiptLong; size: 18; color: Theme.textMuted }
            Body {
                Layout.fillWidth: true
                text: "暂无交易记录·充值与消费后将在此显示"
                color: Theme.textMuted
                wrapMode: Text.Wrap
                font.pixelSize: Theme.noteSize
            }
        }
        Caption {
            objectName: "account-txn-count"
            visible: text.length > 0
            text: root.vm.txnCountLine
        }
        Repeater {
            model: root.vm.txnRows
            RowLayout {
                id: rowDelegate
                required property var modelData
                required property int index
                objectName: "account-txn-" + index
                Layout.fillWidth: true
                spacing: 12
                ColumnLayout {
                    Layout.fillWidth: true
                    spacing: 2
                    Body {
                        text: rowDelegate.modelData.typeLabel
                        font.weight: Font.Bold
                    }
                    Caption {
                        Layout.fillWidth: true
                        visible: rowDelegate.modelData.description.length > 0
                        text: rowDelegate.modelData.description
                        elide: Text.ElideRight
                    }
                }
                ColumnLayout {
                    spacing: 2
                    Body {
                        Layout.alignment: Qt.AlignRight
                        text: rowDelegate.modelData.amountText
                        color: rowDelegate.modelData.isCredit ? Theme.green : Theme.textSecondary
                        font.weight: Font.Bold
                    }
                    Caption {
                        Layout.alignment: Qt.AlignRight
                        text: rowDelegate.modelData.createdAt
                    }
                }
            }
        }
    }
}
