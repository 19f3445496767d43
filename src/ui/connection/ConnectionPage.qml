import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The connection tab: one large power button, the status, the exit's identity, live traffic,
// hints, and the way to the network diagnosis. Every value and decision comes from the vm.
Item {
    id: screen
    objectName: "connection-page"

    ConnectionPageModel {
        id: vm
        // Attached to the page item: the model itself is no item and has no window.
        shown: screen.visible && screen.Window.visibility !== Window.Hidden
               && screen.Window.visibility !== Window.Minimized
    }

    function toggle() {
        vm.toggle().then(function (outcome) {
            if (outcome.text)
                Nav.snack(outcome.text)
        })
    }

    Rectangle {
        anchors.fill: parent
        color: Theme.background

        TitleBar {
            id: bar
            objectName: "conn-bar"
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: parent.top
            title: "Tavro Valdor"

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
                    count: vm.bellCount
                    x: 24
                    y: 5
                }
            }
            IconButton {
                objectName: "conn-logout"
                glyph: Theme.icons.logout
                tip: "退出登录"
                onClicked: vm.logout()
            }
        }

        Flickable {
            id: flick
            anchors.left: parent.left
            anchors.right: parent.right
            anchors.top: bar.bottom
            anchors.bottom: parent.bottom
            contentWidth: width
            contentHeight: body.implicitHeight + 32
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            ColumnLayout {
                id: body
                x: Theme.pageMargin
                y: 8
                width: flick.width - 2 * Theme.pageMargin
                spacing: 0

                OnboardingBanner {
                    Layout.fillWidth: true
                    Layout.bottomMargin: visible ? 16 : 0
                }

                // Status badge.
                Rectangle {
                    objectName: "conn-status-badge"
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 8
                    implicitWidth: statusRow.implicitWidth + 28
                    implicitHeight: 32
                    radius: 16
                    color: Theme.tint(Theme.toneColor(vm.statusTone), 0.12)
                    border.width: 1
                    border.color: Theme.tint(Theme.toneColor(vm.statusTone), 0.35)
                    Row {
                        id: statusRow
                        anchors.centerIn: parent
                        spacing: 8
                        Rectangle {
                            objectName: "conn-status-dot"
                            anchors.verticalCenter: parent.verticalCenter
                            width: 8
                            height: 8
                            radius: 4
                            color: Theme.toneColor(vm.statusTone)
                        }
                        Body {
                            objectName: "conn-status"
                            anchors.verticalCenter: parent.verticalCenter
                            text: vm.statusLabel
                            color: Theme.toneColor(vm.statusTone)
                            font.weight: Font.DemiBold
                        }
                    }
                }

                // Power button.
                Item {
                    Layout.alignment: Qt.AlignHCenter
                    Layout.topMargin: 16
                    implicitWidth: 184
                    implicitHeight: 184
                    readonly property color tint: vm.powerActive ? Theme.teal : Theme.seed

                    Rectangle { // outer halo
                        anchors.centerIn: parent
                        width: 180
                        height: 180
                        radius: 90
                        color: "transparent"
                        border.width: 2
                        border.color: Theme.tint(parent.tint, vm.powerActive ? 0.35 : 0.18)
                    }
                    Rectangle {
                        anchors.centerIn: parent
                        width: 158
                        height: 158
                        radius: 79
                        color: Theme.tint(parent.tint, vm.powerActive ? 0.16 : 0.10)
                    }
                    RoundButton {
                        id: power
                        objectName: "conn-power"
                        anchors.centerIn: parent
                        width: 128
                        height: 128
                        radius: 64
                        enabled: vm.powerEnabled
                        padding: 0
                        hoverEnabled: true
                        onClicked: screen.toggle()
                        background: Rectangle {
                            radius: 64
                            gradient: Gradient {
                                GradientStop { position: 0; color: Qt.lighter(power.parent.tint, 1.18) }
                                GradientStop { position: 1; color: Qt.darker(power.parent.tint, 1.12) }
                            }
                            Rectangle {
                                anchors.fill: parent
                                radius: 64
                                color: Theme.white
                                opacity: power.down ? 0.16 : (power.hovered ? 0.07 : 0)
                            }
                        }
                        contentItem: Item {
                            MaterialIcon {
                                objectName: "conn-power-icon"
                                anchors.centerIn: parent
                                visible: !vm.powerBusy
                                icon: Theme.icons.power
                                size: 64
                                color: vm.powerActive ? Theme.iconOnTeal : Theme.white
                            }
                            ProgressRing {
                                objectName: "conn-power-progress"
                                anchors.centerIn: parent
                                width: 56
                                height: 56
                                stroke: 4
                                color: Theme.white
                                visible: vm.powerBusy
                            }
                        }
                    }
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
                    text: vm.hint
                    color: Theme.textDim
                    font.pixelSize: Theme.noteSize
                }

                // Egress identity card.
                Card {
                    objectName: "conn-identity"
                    Layout.fillWidth: true
                    Layout.topMargin: 24
                    spacing: 10

                    RowLayout {
                        visible: !vm.identityShown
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
                            text: vm.identityPlaceholder
                            wrapMode: Text.Wrap
                            color: Theme.grey
                        }
                    }

                    Column {
                        visible: vm.identityShown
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
                            visible: vm.lineNo.length > 0
                            spacing: 0
                            Body {
                                objectName: "conn-line-no"
                                anchors.verticalCenter: parent.verticalCenter
                                text: "专线号 " + vm.lineNo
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
                            visible: vm.location.length > 0
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: vm.location
                            font.pixelSize: Theme.titleSize
                        }
                        Body {
                            objectName: "conn-network"
                            visible: vm.network.length > 0
                            width: parent.width
                            wrapMode: Text.Wrap
                            text: vm.network
                            color: Theme.teal
                            font.pixelSize: Theme.noteSize
                            font.weight: Font.Medium
                        }
                        Rectangle {
                            visible: vm.exitIp.length > 0
                            width: parent.width
                            height: 1
                            color: Theme.outline
                        }
                        RowLayout {
                            visible: vm.exitIp.length > 0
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
                                text: vm.exitIp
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
                                onClicked: Nav.snack(vm.copyExitIp().text)
                            }
                        }
                        Body {
                            objectName: "conn-stable-run"
                            visible: vm.stableRun.length > 0
                            text: vm.stableRun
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
                                color: Theme.toneColor(vm.verdictTone)
                            }
                            Body {
                                objectName: "conn-verdict"
                                anchors.verticalCenter: parent.verticalCenter
                                text: vm.verdictText
                                color: Theme.toneColor(vm.verdictTone)
                                font.pixelSize: Theme.noteSize
                            }
                        }
                    }
                }

                // Traffic card.
                Card {
                    objectName: "conn-traffic"
                    Layout.fillWidth: true
                    Layout.topMargin: Theme.cardSpacing
                    spacing: 12

                    RowLayout {
                        width: parent.width
                        spacing: 0
                        Repeater {
                            model: [
                                { key: "down", label: "下载", icon: Theme.icons.arrowDown, tint: Theme.teal },
                                { key: "up", label: "上传", icon: Theme.icons.arrowUp, tint: Theme.blue }
                            ]
                            ColumnLayout {
                                required property var modelData
                                required property int index
                                Layout.fillWidth: true
                                Layout.preferredWidth: 1
                                spacing: 4
                                Row {
                                    spacing: 4
                                    MaterialIcon {
                                        anchors.verticalCenter: parent.verticalCenter
                                        icon: modelData.icon
                                        size: 16
                                        color: modelData.tint
                                    }
                                    Body {
                                        anchors.verticalCenter: parent.verticalCenter
                                        text: modelData.label
                                        color: Theme.textMuted
                                        font.pixelSize: Theme.noteSize
                                    }
                                }
                                Row {
                                    spacing: 4
                                    Heading {
                                        objectName: "conn-" + modelData.key + "-rate"
                                        text: modelData.key === "down" ? vm.downNumber : vm.upNumber
                                        textFormat: Text.PlainText // redrawn every second: no markup check
                                        color: modelData.tint
                                        font.pixelSize: Theme.displaySize
                                    }
                                    Body {
                                        objectName: "conn-" + modelData.key + "-unit"
                                        anchors.baseline: parent.children[0].baseline
                                        text: modelData.key === "down" ? vm.downUnit : vm.upUnit
                                        textFormat: Text.PlainText
                                        color: Theme.textMuted
                                        font.pixelSize: Theme.noteSize
                                    }
                                }
                            }
                        }
                    }
                    Caption {
                        objectName: "conn-session"
                        visible: vm.session.length > 0
                        width: parent.width
                        text: vm.session
                        textFormat: Text.PlainText
                    }
                }

                Notice {
                    objectName: "conn-reheal-notice"
                    visible: vm.rehealNotice
                    Layout.fillWidth: true
                    Layout.topMargin: visible ? Theme.cardSpacing : 0
                    tint: Theme.teal
                    icon: Theme.icons.checkCircle
                    text: "检测到线路波动，已自动为您恢复，无需操作"
                }
                Notice {
                    objectName: "conn-guard-notice"
                    visible: vm.guardNotice.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: visible ? Theme.cardSpacing : 0
                    tint: Theme.error
                    icon: Theme.icons.shield
                    text: vm.guardNotice
                }
                PrimaryButton {
                    objectName: "conn-unlock"
                    visible: vm.guardNotice.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: visible ? 12 : 0
                    text: "解除锁定"
                    onClicked: vm.unlock()
                }
                Notice {
                    objectName: "conn-error-notice"
                    visible: vm.errorNotice.length > 0
                    Layout.fillWidth: true
                    Layout.topMargin: visible ? Theme.cardSpacing : 0
                    tint: Theme.error
                    icon: Theme.icons.error
                    text: vm.errorNotice
                }

                Button {
                    objectName: "conn-diagnose"
                    Layout.fillWidth: true
                    Layout.topMargin: 20
                    implicitHeight: 48
                    flat: true
                    font.pixelSize: Theme.itemSize
                    font.weight: Font.DemiBold
                    onClicked: Nav.push("diagnosis/DiagnosisPage.qml")
                    background: Rectangle {
                        radius: Theme.buttonRadius
                        color: parent.down ? Theme.tint(Theme.white, 0.06) : "transparent"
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

}
