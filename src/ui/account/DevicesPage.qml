pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "设备席位": seats in use and the signed-in devices; another device can be removed.
ScrollPage {
    id: page
    objectName: "devices-page"
    barName: "devices-bar"
    title: "设备席位"
    showBack: true
    onBack: Nav.pop()
    scrollName: "devices-list"
    bodyShown: !devices.loading && devices.error.length === 0
    contentHeight: column.visible ? column.implicitHeight + 32 : page.flickable.height
    pullToRefresh: true
    onPulled: devices.load()

    DevicesPageModel { id: devices }

    function confirmRemove(id) {
        Nav.confirm({ title: "移除设备", text: devices.removeQuestion, no: "取消", yes: "确认移除",
                      destructive: true }).then(function (yes) {
            if (yes !== true)
                return
            devices.remove(id).then(function (outcome) {
                Nav.say(outcome)
            })
        })
    }

    BusyIndicator {
        objectName: "devices-loading"
        anchors.centerIn: parent
        visible: devices.loading
        running: visible
    }

    PageError {
        objectName: "devices-error"
        anchors.centerIn: parent
        width: parent.width - 2 * Theme.pageMargin
        visible: !devices.loading && devices.error.length > 0
        message: devices.error
        retryName: "devices-retry"
        onRetry: devices.load()
    }

    // The empty state sits in the middle of the page, and is pulled to refresh too.
    body: Item {
        width: page.flickable.width
        height: page.contentHeight

        Body {
            objectName: "devices-empty"
            anchors.centerIn: parent
            visible: devices.devices.length === 0
            text: "暂无已登录设备"
            color: Theme.textMuted
        }

        ColumnLayout {
            id: column
            visible: devices.devices.length > 0
            x: Theme.pageMargin
            y: 8
            width: page.flickable.width - 2 * Theme.pageMargin
            spacing: Theme.cardSpacing

            Card {
                objectName: "devices-header"
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    Heading {
                        Layout.fillWidth: true
                        text: "设备席位"
                    }
                    Body {
                        objectName: "devices-used"
                        text: devices.seatsHeader
                        color: Theme.textSecondary
                        font.pixelSize: Theme.noteSize
                    }
                }
                Flow {
                    objectName: "devices-seat-circles"
                    width: parent.width
                    visible: devices.seatCircles && devices.circleCount > 0
                    spacing: 8
                    Repeater {
                        model: devices.circleCount
                        Rectangle {
                            required property int index
                            objectName: "devices-seat-" + index
                            width: 16
                            height: 16
                            radius: 8
                            color: index < devices.circlesFilled ? Theme.teal : "transparent"
                            border.color: index < devices.circlesFilled ? Theme.teal : Theme.textDisabled
                            border.width: 1.5
                        }
                    }
                }
                ColumnLayout {
                    width: parent.width
                    visible: !devices.seatCircles
                    spacing: 6
                    Rectangle {
                        objectName: "devices-seat-bar"
                        Layout.fillWidth: true
                        implicitHeight: 8
                        radius: 4
                        color: Theme.tint(Theme.white, 0.08)
                        Rectangle {
                            width: parent.width * devices.seatRatio
                            height: parent.height
                            radius: 4
                            color: Theme.teal
                        }
                    }
                    Caption {
                        objectName: "devices-seat-bar-text"
                        text: devices.seatBarText
                    }
                }
            }

            Repeater {
                model: devices.devices
                Card {
                    id: cardDelegate
                    required property var modelData
                    objectName: "devices-card-" + modelData.tail
                    Layout.fillWidth: true
                    RowLayout {
                        width: parent.width
                        spacing: 12
                        MaterialIcon {
                            icon: cardDelegate.modelData.windows ? Theme.icons.desktopWindows : Theme.icons.devicesOther
                            size: 26
                            color: Theme.textSecondary
                            opacity: cardDelegate.modelData.active ? 1 : 0.4
                        }
                        ColumnLayout {
                            Layout.fillWidth: true
                            spacing: 4
                            // Its children fill too, or the column cannot grow and a card without
                            // "移除" ("本机") spreads the spare width and shifts its title.
                            RowLayout {
                                Layout.fillWidth: true
                                spacing: 6
                                Body {
                                    objectName: "devices-title-" + cardDelegate.modelData.tail
                                    text: cardDelegate.modelData.title
                                    opacity: cardDelegate.modelData.active ? 1 : 0.4
                                    elide: Text.ElideRight
                                    font.pixelSize: Theme.itemSize
                                }
                                DeviceBadge {
                                    objectName: "devices-local-" + cardDelegate.modelData.tail
                                    visible: cardDelegate.modelData.local
                                    text: "本机"
                                    tint: Theme.teal
                                }
                                DeviceBadge {
                                    objectName: "devices-removed-" + cardDelegate.modelData.tail
                                    visible: !cardDelegate.modelData.active
                                    text: "已移除"
                                    tint: Theme.grey
                                }
                                Item { Layout.fillWidth: true }
                            }
                            Caption {
                                Layout.fillWidth: true
                                text: cardDelegate.modelData.lastSeen
                            }
                        }
                        Button {
                            objectName: "devices-remove-" + cardDelegate.modelData.tail
                            visible: cardDelegate.modelData.removable
                            flat: true
                            text: "移除"
                            Material.foreground: Theme.error
                            onClicked: page.confirmRemove(cardDelegate.modelData.id)
                        }
                    }
                }
            }
        }
    }
}
