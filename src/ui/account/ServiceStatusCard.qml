import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The service status card: skeleton while the quota loads, a friendly error, the "no line yet"
// variant, or remaining data with its bar, warning, exit row and stable-run label.
Card {
    id: card
    objectName: "account-service-card"
    required property AccountPageModel vm
    signal quotaPackRequested()

    // No line yet.
    ColumnLayout {
        objectName: "account-service-empty"
        width: parent.width
        visible: card.vm.serviceState === SectionState.Empty
        spacing: 8
        MaterialIcon {
            Layout.alignment: Qt.AlignHCenter
            icon: Theme.icons.shield
            size: 40
            color: Theme.teal
        }
        Heading {
            Layout.alignment: Qt.AlignHCenter
            text: "尚未开通海外专线"
        }
        Body {
            id: noLineText
            objectName: "account-no-line-text"
            // Broken after "专线", not inside a word, and never with a lone character on a line.
            Layout.alignment: Qt.AlignHCenter
            Layout.preferredWidth: Math.min(parent.width, Math.ceil(firstLine.advanceWidth) + 2)
            TextMetrics { id: firstLine; font: noLineText.font; text: "下单开通后，您的专属海外住宅专线" }
            text: "下单开通后，您的专属海外住宅专线将在此显示服务状态。"
            color: Theme.textMuted
            wrapMode: Text.Wrap
            horizontalAlignment: Text.AlignHCenter
        }
        PrimaryButton {
            objectName: "account-order-now"
            Layout.fillWidth: true
            Layout.topMargin: 8
            text: "立即下单开通"
            onClicked: Nav.push("orders/NewOrderPage.qml", {})
        }
    }

    // Loading, failed, or the line in service.
    SectionLoader {
        width: parent.width
        visible: card.vm.serviceState !== SectionState.Empty
        status: card.vm.serviceState
        errorName: "account-service-error"
        errorText: "服务状态暂时无法获取"
        onRetry: card.vm.retryService()

        placeholder: ServiceCardSkeleton {
            objectName: "account-service-skeleton"
            width: parent.width
        }
        ColumnLayout {
            objectName: "account-service-full"
            width: parent.width
            spacing: 6

            RowLayout {
                Layout.fillWidth: true
                Body {
                    objectName: "account-line-title"
                    Layout.fillWidth: true
                    text: card.vm.serviceTitle
                    elide: Text.ElideRight
                    font.pixelSize: Theme.itemSize
                    font.weight: Font.DemiBold
                }
                Rectangle {
                    width: 8
                    height: 8
                    radius: 4
                    color: Theme.toneColor(card.vm.statusTone)
                }
                Caption {
                    objectName: "account-status"
                    text: card.vm.statusLabel
                    color: Theme.toneColor(card.vm.statusTone)
                }
            }
            Caption {
                Layout.topMargin: 6
                text: "剩余流量"
            }
            RowLayout {
                spacing: 6
                Heading {
                    objectName: "account-remaining"
                    Layout.alignment: Qt.AlignBaseline
                    text: card.vm.remaining
                    color: Theme.teal
                    font.pixelSize: Theme.displayLargeSize
                }
                Body {
                    Layout.alignment: Qt.AlignBaseline
                    text: "可用"
                    color: Theme.textMuted
                }
            }
            Rectangle {
                objectName: "account-quota-bar"
                Layout.fillWidth: true
                Layout.topMargin: 4
                implicitHeight: 8
                radius: 4
                color: Theme.tint(Theme.white, 0.08)
                Rectangle {
                    width: parent.width * card.vm.usedRatio
                    height: parent.height
                    radius: 4
                    color: Theme.toneColor(card.vm.barTone)
                }
            }
            Caption {
                objectName: "account-usage"
                text: card.vm.usage
            }
            RowLayout {
                objectName: "account-quota-warning"
                Layout.fillWidth: true
                visible: card.vm.quotaWarningShown
                spacing: 6
                MaterialIcon {
                    icon: Theme.icons.warning
                    size: 18
                    color: Theme.toneColor(card.vm.quotaWarningTone)
                }
                Body {
                    objectName: "account-quota-warning-text"
                    Layout.fillWidth: true
                    text: card.vm.quotaWarningText
                    color: Theme.toneColor(card.vm.quotaWarningTone)
                    font.pixelSize: Theme.noteSize
                }
                Button {
                    objectName: "account-recharge"
                    flat: true
                    padding: 4
                    implicitHeight: 32
                    text: "去充值"
                    Material.foreground: Theme.teal
                    onClicked: card.quotaPackRequested()
                }
            }
            Rectangle {
                Layout.fillWidth: true
                Layout.topMargin: 4
                visible: card.vm.exitIp.length > 0
                implicitHeight: 1
                color: Theme.outline
            }
            RowLayout {
                objectName: "account-exit-row"
                Layout.fillWidth: true
                visible: card.vm.exitIp.length > 0
                spacing: 6
                MaterialIcon { icon: Theme.icons.globe; size: 16; color: Theme.textMuted }
                Body {
                    text: "海外出口"
                    color: Theme.textMuted
                    font.pixelSize: Theme.noteSize
                }
                Body {
                    objectName: "account-exit-ip"
                    text: card.vm.exitIp
                    font.pixelSize: Theme.noteSize
                }
                Item { Layout.fillWidth: true }
                Rectangle {
                    objectName: "account-pill"
                    visible: card.vm.pill.length > 0
                    radius: 10
                    color: Theme.tint(Theme.teal, 0.14)
                    implicitHeight: 22
                    implicitWidth: pillRow.implicitWidth + 14
                    Row {
                        id: pillRow
                        anchors.centerIn: parent
                        spacing: 3
                        MaterialIcon { icon: Theme.icons.home; size: 13; color: Theme.teal }
                        Body {
                            objectName: "account-pill-text"
                            text: card.vm.pill
                            color: Theme.teal
                            font.pixelSize: Theme.tinySize
                        }
                    }
                }
            }
            RowLayout {
                Layout.fillWidth: true
                visible: card.vm.stableRun.length > 0
                spacing: 6
                MaterialIcon { icon: Theme.icons.verified; size: 16; color: Theme.teal }
                Body {
                    objectName: "account-stable-run"
                    text: card.vm.stableRun
                    color: Theme.textSecondary
                    font.pixelSize: Theme.noteSize
                }
            }
        }
    }
}
