import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The list's header and tiles reach the page's parts by id. Bound components would let the linter
// see that, but Qt 6.4 then leaves this list's header unbuilt, so the lookups stay unbound here.
// qmllint disable unqualified

// The orders tab: the customer's orders with their status chips, the way to a new order, to an
// order's detail and to paying a pending order, and the activation of a received device.
Rectangle {
    id: page
    objectName: "orders-page"
    color: Theme.background

    OrdersPageModel { id: vm }

    function openNewOrder() {
        // Closed by any means, the list is fetched again.
        Nav.push("orders/NewOrderPage.qml", {}).then(function () { vm.newOrderClosed() })
    }
    function openDetail(orderNo) {
        Nav.push("orders/OrderDetailPage.qml", { orderNo: orderNo })
    }
    function openPayment(orderNo, tier) {
        // Closed by any means, the list is fetched again.
        Nav.push("orders/SubmitPaymentPage.qml", { orderNo: orderNo, tier: tier }).then(function () { vm.paymentClosed() })
    }
    function activate() {
        vm.activate().then(function (outcome) {
            Nav.say(outcome)
        })
    }

    TitleBar {
        id: bar
        objectName: "orders-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "我的订单"

        IconButton {
            objectName: "orders-new"
            glyph: Theme.icons.cart
            tip: "新建服务订单"
            onClicked: page.openNewOrder()
        }
        IconButton {
            objectName: "orders-activate"
            visible: vm.activationShown
            enabled: !vm.activating
            glyph: vm.activating ? "" : Theme.icons.play
            iconColor: Theme.teal
            tip: "激活硬件设备（适用于已收到实体设备）"
            onClicked: page.activate()

            ProgressRing {
                objectName: "orders-activate-progress"
                anchors.centerIn: parent
                width: 20
                height: 20
                color: Theme.teal
                visible: vm.activating
            }
        }
    }

    BusyIndicator {
        objectName: "orders-loading"
        anchors.centerIn: list
        visible: vm.loading
        running: visible
        Material.accent: Theme.primary
    }

    // The pull gesture's indicator, drawn while the list is pulled down.
    ProgressRing {
        objectName: "orders-pull"
        anchors.horizontalCenter: parent.horizontalCenter
        y: bar.height + 12
        width: 24
        height: 24
        color: Theme.primary
        visible: list.verticalOvershoot < -8
        opacity: Math.min(1, -list.verticalOvershoot / 64)
        z: 1
    }

    ListView {
        id: list
        objectName: "orders-list"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom
        visible: !vm.loading
        clip: true
        spacing: 10
        topMargin: 8
        bottomMargin: 16
        boundsBehavior: Flickable.DragAndOvershootBounds
        model: vm.tiles
        ScrollBar.vertical: ScrollBar {}

        // Pull down past the threshold and let go: the list is fetched again.
        property bool pulled: false
        onVerticalOvershootChanged: if (dragging && verticalOvershoot < -64) pulled = true
        onDraggingChanged: if (!dragging && pulled) {
            pulled = false
            vm.refresh()
        }

        header: Item {
            width: list.width
            height: note.visible ? note.implicitHeight + 120 : 0
            Body {
                id: note
                objectName: vm.errorText ? "orders-error" : "orders-empty"
                visible: vm.errorText.length > 0 || vm.empty
                y: 120
                x: vm.errorText ? 16 : 32
                width: parent.width - 2 * x
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: vm.errorText ? vm.errorText : vm.emptyText
                color: Theme.textMuted
                lineHeight: 1.3
            }
        }

        delegate: Item {
            id: tile
            required property var modelData
            required property int index
            width: list.width
            height: card.height

            Rectangle {
                id: card
                objectName: "orders-tile-" + tile.index
                Accessible.role: Accessible.Button
                Accessible.name: tile.modelData.title
                Accessible.onPressAction: page.openDetail(tile.modelData.orderNo)
                activeFocusOnTab: true
                Keys.onSpacePressed: page.openDetail(tile.modelData.orderNo)
                Keys.onReturnPressed: page.openDetail(tile.modelData.orderNo)
                FocusRing {}
                x: 16
                width: parent.width - 32
                height: 76
                radius: Theme.cardRadius
                color: tapArea.containsMouse ? Theme.cardHigh : Theme.card

                MouseArea {
                    id: tapArea
                    anchors.fill: parent
                    hoverEnabled: true
                    cursorShape: Qt.PointingHandCursor
                    onClicked: page.openDetail(tile.modelData.orderNo)
                }

                RowLayout {
                    anchors.fill: parent
                    anchors.leftMargin: 16
                    anchors.rightMargin: 10
                    spacing: 10

                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 4
                        Heading {
                            objectName: "orders-tile-" + tile.index + "-title"
                            Layout.fillWidth: true
                            text: tile.modelData.title
                            elide: Text.ElideRight
                            maximumLineCount: 1
                            font.pixelSize: Theme.itemSize
                        }
                        Caption {
                            objectName: "orders-tile-" + tile.index + "-no"
                            Layout.fillWidth: true
                            text: tile.modelData.subtitle
                            elide: Text.ElideRight
                            maximumLineCount: 1
                        }
                    }
                    Rectangle {
                        readonly property color tint: Theme.toneColor(tile.modelData.chipTone)
                        implicitWidth: chipText.implicitWidth + 16
                        implicitHeight: 24
                        radius: 12
                        color: Theme.tint(tint, 0.16)
                        border.width: 1
                        border.color: Theme.tint(tint, 0.5)
                        Caption {
                            id: chipText
                            objectName: "orders-tile-" + tile.index + "-status"
                            anchors.centerIn: parent
                            text: tile.modelData.statusLabel
                            color: parent.tint
                            font.weight: Font.DemiBold
                        }
                    }
                    Button {
                        objectName: "orders-tile-" + tile.index + "-pay"
                        visible: tile.modelData.payShown
                        text: "去付款"
                        flat: true
                        padding: 6
                        implicitHeight: 36
                        font.pixelSize: Theme.noteSize
                        Material.foreground: Theme.primary
                        onClicked: page.openPayment(tile.modelData.orderNo, tile.modelData.tier)
                    }
                }
            }
        }
    }
}
