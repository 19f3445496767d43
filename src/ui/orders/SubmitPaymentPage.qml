import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// Pays a pending order from the wallet balance: fees, balance and whether it is enough, the
// shipping address for a device, and the way to the top-up when the balance is short.
ScrollPage {
    id: page
    objectName: "pay-page"
    property string orderNo
    property string tier

    SubmitPaymentPageModel {
        id: vm
        orderNo: page.orderNo
        tier: page.tier
    }
    Component.onCompleted: vm.load()
    Connections {
        target: vm
        function onPaidMeanwhile() {
            Nav.snack("支付成功")
            Nav.pop(true)
        }
    }

    // A label and its amount on one line.
    component AmountRow: RowLayout {
        property string label
        property string value
        property string valueName
        width: parent ? parent.width : 0
        Body {
            Layout.fillWidth: true
            text: parent.label
            color: Theme.textMuted
        }
        Body {
            objectName: parent.valueName
            text: parent.value
            font.weight: Font.DemiBold
        }
    }

    function pay() {
        vm.pay().then(function (outcome) {
            Nav.say(outcome)
            if (outcome.close)
                Nav.pop(true)
        })
    }
    function goTopup() {
        vm.goTopup()
        Nav.popToRoot()
    }

    barName: "pay-bar"
    title: vm.title
    showBack: true
    onBack: Nav.pop()
    bodyShown: !vm.loading && vm.errorText.length === 0
    contentHeight: body.implicitHeight + 32
    body: ColumnLayout {
        id: body
        x: Theme.pageMargin
        y: 8
        width: page.flickable.width - 2 * Theme.pageMargin
        spacing: 12

        Card {
            objectName: "pay-fees"
            Layout.fillWidth: true
            spacing: 10
            Heading {
                text: "费用明细"
                font.pixelSize: Theme.itemSize
            }
            AmountRow { label: "本期租金"; value: vm.rentText; valueName: "pay-rent" }
            AmountRow { visible: vm.serviceDepositText.length > 0; label: "服务押金"; value: vm.serviceDepositText; valueName: "pay-svc" }
            AmountRow { visible: vm.deviceDepositText.length > 0; label: "设备押金"; value: vm.deviceDepositText; valueName: "pay-dev" }
            Rectangle {
                width: parent.width
                height: 1
                color: Theme.outline
            }
            RowLayout {
                width: parent.width
                Body {
                    Layout.fillWidth: true
                    text: "应付合计"
                    font.pixelSize: Theme.itemSize
                    font.weight: Font.DemiBold
                }
                Heading {
                    objectName: "pay-total"
                    text: vm.totalText
                    color: Theme.primary
                    font.pixelSize: Theme.displayMediumSize
                }
            }
        }

        Card {
            objectName: "pay-wallet"
            Layout.fillWidth: true
            spacing: 10
            AmountRow { label: "账户余额"; value: vm.balanceText; valueName: "pay-balance" }
            RowLayout {
                width: parent.width
                spacing: 8
                MaterialIcon {
                    icon: vm.enough ? Theme.icons.checkCircle : Theme.icons.error
                    size: 18
                    color: vm.enough ? Theme.teal : Theme.error
                }
                Body {
                    objectName: "pay-balance-line"
                    Layout.fillWidth: true
                    text: vm.balanceLine
                    wrapMode: Text.Wrap
                    color: vm.enough ? Theme.teal : Theme.error
                    font.pixelSize: Theme.noteSize
                }
            }
            Button {
                objectName: "pay-topup"
                visible: !vm.enough
                Material.foreground: Theme.primary
                contentItem: Row {
                    spacing: 6
                    MaterialIcon {
                        icon: Theme.icons.wallet
                        size: 18
                        color: Theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                    Body {
                        text: "去钱包充值"
                        color: Theme.primary
                        anchors.verticalCenter: parent.verticalCenter
                    }
                }
                background: Rectangle {
                    implicitWidth: 132
                    implicitHeight: 40
                    radius: 20
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.primary
                }
                onClicked: page.goTopup()
            }
        }

        ColumnLayout {
            objectName: "pay-address"
            visible: vm.hardware
            Layout.fillWidth: true
            spacing: 10
            Heading {
                Layout.topMargin: 4
                text: "收货地址（用于寄送您的专用网络设备）"
                font.pixelSize: Theme.itemSize
            }
            AppTextField {
                objectName: "pay-ship-name"
                Layout.fillWidth: true
                label: "收货人姓名"
                leadingIcon: Theme.icons.person
                text: vm.shipName
                onTextEdited: vm.shipName = text
            }
            AppTextField {
                objectName: "pay-ship-phone"
                Layout.fillWidth: true
                label: "收货人电话"
                leadingIcon: Theme.icons.call
                inputMethodHints: Qt.ImhDialableCharactersOnly
                text: vm.shipPhone
                onTextEdited: vm.shipPhone = text
            }
            // Two lines for the street address.
            Rectangle {
                Layout.fillWidth: true
                implicitHeight: 84
                radius: Theme.inputRadius
                color: Theme.card
                border.width: addressInput.activeFocus ? 1.5 : 0
                border.color: Theme.primary
                MaterialIcon {
                    x: 16
                    y: 18
                    icon: Theme.icons.place
                    size: 22
                    color: addressInput.activeFocus ? Theme.primary : Theme.textMuted
                }
                Body {
                    x: 52
                    y: addressInput.activeFocus || addressInput.text.length > 0 ? 8 : 20
                    text: "收货地址"
                    color: addressInput.activeFocus ? Theme.primary : Theme.textMuted
                    font.pixelSize: addressInput.activeFocus || addressInput.text.length > 0 ? Theme.captionSize : Theme.headingSize
                }
                TextArea {
                    id: addressInput
                    objectName: "pay-ship-address"
                    x: 40
                    y: 20
                    width: parent.width - 52
                    height: parent.height - 24
                    wrapMode: TextEdit.Wrap
                    color: Theme.text
                    font.pixelSize: Theme.itemSize
                    background: null
                    text: vm.shipAddress
                    onTextChanged: if (text !== vm.shipAddress) vm.shipAddress = text
                }
            }
        }

        PrimaryButton {
            objectName: "pay-submit"
            Layout.fillWidth: true
            Layout.topMargin: 4
            text: vm.buttonText
            busy: vm.buttonBusy
            enabled: vm.buttonEnabled
            onClicked: page.pay()
        }
        Caption {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "支付将从账户余额扣除 · 付款后自动开通服务"
            wrapMode: Text.Wrap
        }
    }

    BusyIndicator {
        objectName: "pay-loading"
        anchors.centerIn: page.flickable
        visible: vm.loading
        running: visible
        Material.accent: Theme.primary
    }

    Column {
        anchors.centerIn: page.flickable
        width: page.flickable.width - 64
        spacing: 14
        visible: !vm.loading && vm.errorText.length > 0
        Body {
            objectName: "pay-error"
            width: parent.width
            horizontalAlignment: Text.AlignHCenter
            wrapMode: Text.Wrap
            text: vm.errorText
            color: Theme.textMuted
        }
        Button {
            objectName: "pay-retry"
            anchors.horizontalCenter: parent.horizontalCenter
            flat: false
            highlighted: false
            Material.background: "transparent"
            Material.foreground: Theme.primary
            icon.source: ""
            contentItem: Row {
                spacing: 6
                MaterialIcon {
                    icon: Theme.icons.refresh
                    size: 18
                    color: Theme.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
                Body {
                    text: "重试"
                    color: Theme.primary
                    anchors.verticalCenter: parent.verticalCenter
                }
            }
            background: Rectangle {
                implicitWidth: 96
                implicitHeight: 40
                radius: 20
                color: "transparent"
                border.width: 1
                border.color: Theme.primary
            }
            onClicked: vm.load()
        }
    }

}
