pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The notification center, pushed on the window's page stack from the connection screen's bell:
// the update offer first when one is held, then the backend's notifications; a tap leads to the
// account tab (and its dialog) or to the update flow.
Rectangle {
    id: page
    objectName: "notifications-page"
    color: Theme.background

    NotificationsPageModel {
        id: vm
        // The update item: the update flow with the held offer; this screen stays open.
        onUpdateRequested: flowHost.flow.start(AppState.availableUpdate)
    }

    UpdateFlowHost { id: flowHost }

    function open(index) {
        if (vm.tap(index).close)
            Nav.pop()
    }

    TitleBar {
        id: bar
        objectName: "notif-bar"
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: parent.top
        title: "通知中心"
        showBack: true
        onBack: Nav.pop()
        Button {
            objectName: "notif-mark-all"
            visible: vm.markAllShown
            flat: true
            text: "全部已读"
            font.pixelSize: Theme.bodySize
            Material.foreground: Theme.primary
            onClicked: vm.markAllRead().then(function (outcome) {
                Nav.say(outcome)
            })
        }
    }

    Item {
        anchors.left: parent.left
        anchors.right: parent.right
        anchors.top: bar.bottom
        anchors.bottom: parent.bottom

        ProgressRing {
            objectName: "notif-loading"
            anchors.centerIn: parent
            width: 32
            height: 32
            visible: vm.loading
        }

        Column {
            anchors.centerIn: parent
            spacing: 14
            visible: !vm.loading && vm.error.length > 0
            Body {
                objectName: "notif-error"
                anchors.horizontalCenter: parent.horizontalCenter
                text: vm.error
                color: Theme.textMuted
            }
            Button {
                objectName: "notif-retry"
                anchors.horizontalCenter: parent.horizontalCenter
                flat: true
                onClicked: vm.load()
                background: Rectangle {
                    radius: 10
                    color: "transparent"
                    border.width: 1
                    border.color: Theme.primary
                }
                contentItem: Row {
                    spacing: 6
                    MaterialIcon { icon: Theme.icons.refresh; size: 18; color: Theme.primary }
                    Body {
                        text: "重试"
                        color: Theme.primary
                    }
                }
            }
        }

        Body {
            objectName: "notif-empty"
            anchors.centerIn: parent
            visible: !vm.loading && vm.error.length === 0 && vm.empty
            text: "暂无通知"
            color: Theme.textMuted
        }

        ListView {
            id: list
            objectName: "notif-list"
            anchors.fill: parent
            anchors.topMargin: 4
            visible: !vm.loading && vm.error.length === 0 && !vm.empty
            model: vm.cards
            spacing: 8
            clip: true
            ScrollBar.vertical: ScrollBar {}
            delegate: Item {
                id: cardItem
                required property var modelData
                required property int index
                width: Math.min(720, list.width - 2 * Theme.pageMargin)
                x: (list.width - width) / 2
                height: card.height

                Rectangle {
                    id: card
                    objectName: "notif-card-" + cardItem.index
                    Accessible.role: Accessible.Button
                    Accessible.name: cardItem.modelData.title
                    Accessible.description: cardItem.modelData.body
                    Accessible.onPressAction: page.open(cardItem.index)
                    activeFocusOnTab: true
                    Keys.onSpacePressed: page.open(cardItem.index)
                    Keys.onReturnPressed: page.open(cardItem.index)
                    FocusRing {}
                    width: parent.width
                    height: Math.max(64, content.implicitHeight + 28)
                    radius: 14
                    color: Theme.card
                    clip: true

                    Rectangle {
                        objectName: "notif-stripe-" + cardItem.index
                        width: 4
                        height: parent.height
                        color: Theme.teal
                        visible: cardItem.modelData.unread
                    }
                    RowLayout {
                        id: content
                        anchors.left: parent.left
                        anchors.right: parent.right
                        anchors.top: parent.top
                        anchors.leftMargin: 16
                        anchors.rightMargin: 14
                        anchors.topMargin: 14
                        spacing: 12
                        MaterialIcon {
                            objectName: "notif-icon-" + cardItem.index
                            Layout.alignment: Qt.AlignTop
                            icon: Theme.icons[cardItem.modelData.icon] || Theme.icons.notifications
                            size: 20
                            color: Theme.toneColor(cardItem.modelData.tone)
                        }
                        Column {
                            Layout.fillWidth: true
                            spacing: 4
                            Body {
                                objectName: "notif-title-" + cardItem.index
                                width: parent.width
                                text: cardItem.modelData.title
                                wrapMode: Text.Wrap
                                font.pixelSize: Theme.itemSize
                                font.weight: cardItem.modelData.unread ? Font.Bold : Font.Medium
                            }
                            Body {
                                objectName: "notif-body-" + cardItem.index
                                width: parent.width
                                visible: text.length > 0
                                text: cardItem.modelData.body
                                wrapMode: Text.Wrap
                                color: Theme.textMuted
                                font.pixelSize: Theme.noteSize
                            }
                        }
                        Caption {
                            objectName: "notif-time-" + cardItem.index
                            Layout.alignment: Qt.AlignTop
                            text: cardItem.modelData.time
                            color: Theme.textDisabled
                        }
                    }
                    MouseArea {
                        anchors.fill: parent
                        cursorShape: Qt.PointingHandCursor
                        onClicked: page.open(cardItem.index)
                    }
                }
            }
        }
    }
}
