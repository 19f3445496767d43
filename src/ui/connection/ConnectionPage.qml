pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The connection tab: one large power button, the status, the exit's identity, live traffic,
// hints, and the way to the network diagnosis. Every value and decision comes from the vm.
Item {
    id: screen
    objectName: "connection-page"

    // A property rather than an id, so the page's parts are handed it as `vm: screen.vm`.
    readonly property ConnectionPageModel vm: ConnectionPageModel {
        // Attached to the page item: the model itself is no item and has no window.
        shown: screen.visible && screen.Window.visibility !== Window.Hidden
               && screen.Window.visibility !== Window.Minimized
    }

    function toggle() {
        vm.toggle().then(function (outcome) {
            Nav.say(outcome)
        })
    }

    ScrollPage {
        id: page
        anchors.fill: parent
        barName: "conn-bar"
        title: "Tavro Valdor"
        barActions: [
            Item {
                implicitWidth: 44
                implicitHeight: 44
                IconButton {
                    objectName: "conn-bell"
                    anchors.fill: parent
                    glyph: Theme.icons.notifications
                    tip: "通知中心"
                    onClicked: Nav.push("messages/NotificationsPage.qml")
                }
                Badge {
                    objectName: "conn-bell-badge"
                    count: screen.vm.bellCount
                    x: 24
                    y: 5
                }
            },
            IconButton {
                objectName: "conn-logout"
                glyph: Theme.icons.logout
                tip: "退出登录"
                onClicked: screen.vm.logout()
            }
        ]
        contentHeight: body.implicitHeight + 32

        body: ColumnLayout {
            id: body
            x: Theme.pageMargin
            y: 8
            width: page.flickable.width - 2 * Theme.pageMargin
            spacing: 0

            OnboardingBanner {
                Layout.fillWidth: true
                Layout.bottomMargin: visible ? 16 : 0
            }

            ConnectionStatusBadge {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 8
                vm: screen.vm
            }

            PowerButton {
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 16
                vm: screen.vm
                onClicked: screen.toggle()
            }

            Body {
                id: hint
                objectName: "conn-hint"
                // Messages of this tab show here, between the button and the cards.
                Component.onCompleted: Nav.snackSlot = hint
                Component.onDestruction: if (Nav.snackSlot === hint) Nav.snackSlot = null
                Layout.fillWidth: true
                Layout.topMargin: 16
                horizontalAlignment: Text.AlignHCenter
                wrapMode: Text.Wrap
                text: screen.vm.hint
                color: Theme.textDim
                font.pixelSize: Theme.noteSize
            }

            IdentityCard {
                Layout.fillWidth: true
                Layout.topMargin: 24
                vm: screen.vm
            }

            TrafficCard {
                Layout.fillWidth: true
                Layout.topMargin: Theme.cardSpacing
                vm: screen.vm
            }

            Notice {
                objectName: "conn-reheal-notice"
                visible: screen.vm.rehealNotice
                Layout.fillWidth: true
                Layout.topMargin: visible ? Theme.cardSpacing : 0
                tint: Theme.teal
                icon: Theme.icons.checkCircle
                text: "检测到线路波动，已自动为您恢复，无需操作"
            }
            Notice {
                objectName: "conn-guard-notice"
                visible: screen.vm.guardNotice.length > 0
                Layout.fillWidth: true
                Layout.topMargin: visible ? Theme.cardSpacing : 0
                tint: Theme.error
                icon: Theme.icons.shield
                text: screen.vm.guardNotice
            }
            PrimaryButton {
                objectName: "conn-unlock"
                visible: screen.vm.guardNotice.length > 0
                Layout.fillWidth: true
                Layout.topMargin: visible ? 12 : 0
                text: "解除锁定"
                onClicked: screen.vm.unlock()
            }
            Notice {
                objectName: "conn-error-notice"
                visible: screen.vm.errorNotice.length > 0
                Layout.fillWidth: true
                Layout.topMargin: visible ? Theme.cardSpacing : 0
                tint: Theme.error
                icon: Theme.icons.error
                text: screen.vm.errorNotice
            }

            Button {
                objectName: "conn-diagnose"
                id: diagnoseButton
                Layout.fillWidth: true
                Layout.topMargin: 20
                implicitHeight: 48
                flat: true
                font.pixelSize: Theme.itemSize
                font.weight: Font.DemiBold
                onClicked: Nav.push("diagnosis/DiagnosisPage.qml")
                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: diagnoseButton.down ? Theme.tint(Theme.white, 0.06) : "transparent"
                    border.width: 1
                    border.color: Theme.tint(Theme.primary, 0.5)
                }
                contentItem: Item {
                    Row {
                        spacing: 8
                        anchors.centerIn: parent
                        MaterialIcon {
                            anchors.verticalCenter: parent.verticalCenter
                            icon: Theme.icons.shield
                            size: 18
                            color: Theme.primary
                        }
                        Body {
                            objectName: "conn-diagnose-text"
                            anchors.verticalCenter: parent.verticalCenter
                            text: "一键线路体检"
                            color: Theme.primary
                            font.pixelSize: Theme.itemSize
                            font.weight: Font.DemiBold
                        }
                    }
                }
            }
            Button {
                objectName: "conn-help"
                Layout.alignment: Qt.AlignHCenter
                Layout.topMargin: 4
                flat: true
                font.pixelSize: Theme.noteSize
                onClicked: Nav.push("diagnosis/DiagnosisPage.qml")
                background: Item {}
                contentItem: Row {
                    spacing: 6
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        icon: Theme.icons.helpOutline
                        size: 16
                        color: Theme.textMuted
                    }
                    Body {
                        objectName: "conn-help-text"
                        anchors.verticalCenter: parent.verticalCenter
                        text: "遇到问题？点这里，我们帮您排查"
                        color: Theme.textMuted
                        font.pixelSize: Theme.noteSize
                    }
                }
            }
        }
    }

}
