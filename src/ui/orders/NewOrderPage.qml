pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// A new service order: the app plan in one of two tiers, paid monthly, quarterly or annually.
// Payment happens later, from the orders list.
ScrollPage {
    id: page
    objectName: "neworder-page"

    NewOrderPageModel { id: vm }

    function submit() {
        vm.submit().then(function (outcome) {
            Nav.say(outcome)
            if (outcome.close)
                Nav.pop(true)
        })
    }

    barName: "neworder-bar"
    title: "新建订单"
    showBack: true
    onBack: Nav.pop()
    contentHeight: body.implicitHeight + 32
    body: ColumnLayout {
        id: body
        x: Theme.pageMargin
        y: 8
        width: page.flickable.width - 2 * Theme.pageMargin
        spacing: 14

        // What the page is for.
        Rectangle {
            Layout.fillWidth: true
            implicitHeight: infoRow.implicitHeight + 24
            radius: 14
            color: Theme.seedSoft
            RowLayout {
                id: infoRow
                anchors.fill: parent
                anchors.margins: 12
                spacing: 10
                MaterialIcon {
                    Layout.alignment: Qt.AlignTop
                    icon: Theme.icons.receiptLong
                    size: 20
                    color: Theme.primary
                }
                Body {
                    objectName: "neworder-info"
                    Layout.fillWidth: true
                    text: "选定套餐与付费周期后即可下单。下方展示为标准牌价，最终费用请以订单核定为准。"
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.noteSize
                    lineHeight: 1.3
                }
            }
        }

        // The plan card, always selected; a tap outside its tier tiles resets the term.
        Rectangle {
            id: planCard
            objectName: "neworder-plan-card"
            Accessible.role: Accessible.RadioButton
            Accessible.name: "Valdor App 软件版"
            Accessible.checkable: true
            Accessible.checked: true
            Accessible.onPressAction: vm.tapPlanCard()
            activeFocusOnTab: true
            Keys.onSpacePressed: vm.tapPlanCard()
            Keys.onReturnPressed: vm.tapPlanCard()
            FocusRing {}
            Layout.fillWidth: true
            implicitHeight: planColumn.implicitHeight + 32
            radius: Theme.cardRadius
            color: Theme.tint(Theme.seed, 0.10)
            border.width: 1.5
            border.color: Theme.seed

            MouseArea {
                anchors.fill: parent
                onClicked: vm.tapPlanCard()
            }

            ColumnLayout {
                id: planColumn
                x: 16
                y: 16
                width: parent.width - 32
                spacing: 8

                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    MaterialIcon {
                        icon: Theme.icons.radioOn
                        size: 22
                        color: Theme.primary
                    }
                    Heading {
                        text: "Valdor App 软件版"
                        font.pixelSize: Theme.subtitleSize
                    }
                    Badge {
                        label: "免硬件 · 即开即用"
                        tint: Theme.teal
                    }
                    Item { Layout.fillWidth: true }
                }
                Caption {
                    Layout.fillWidth: true
                    text: "安装即用 · 无需等待硬件 · 月付仅需 ¥299 起"
                    wrapMode: Text.Wrap
                }
                RowLayout {
                    Layout.fillWidth: true
                    spacing: 10
                    Heading {
                        objectName: "neworder-price"
                        text: vm.priceLine
                        color: Theme.primary
                        font.pixelSize: Theme.displaySmallSize
                    }
                    Caption {
                        Layout.fillWidth: true
                        text: "月付起 · 年付 10% 折 · 押金 ¥500"
                        wrapMode: Text.Wrap
                    }
                }
                Repeater {
                    model: vm.features
                    RowLayout {
                        id: rowDelegate
                        required property string modelData
                        required property int index
                        Layout.fillWidth: true
                        spacing: 8
                        MaterialIcon {
                            Layout.alignment: Qt.AlignTop
                            icon: Theme.icons.done
                            size: 18
                            color: Theme.teal
                        }
                        Body {
                            objectName: "neworder-feature-" + rowDelegate.index
                            Layout.fillWidth: true
                            text: rowDelegate.modelData
                            wrapMode: Text.Wrap
                            color: Theme.textSecondary
                            font.pixelSize: Theme.noteSize
                        }
                    }
                }

                // The tier picker.
                Rectangle {
                    Layout.fillWidth: true
                    Layout.topMargin: 4
                    implicitHeight: 1
                    color: Theme.outline
                }
                Caption {
                    Layout.fillWidth: true
                    text: "请选择档位（均基于同一条纯净线路，仅在适用设备数与流量上有所区分）"
                    wrapMode: Text.Wrap
                }
                Repeater {
                    model: vm.tierTiles
                    Rectangle {
                        id: tierTile
                        required property var modelData
                        readonly property bool selected: vm.tier === modelData.key
                        objectName: "neworder-tier-" + modelData.key
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData.label
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: vm.tier = modelData.key
                        activeFocusOnTab: true
                        Keys.onSpacePressed: vm.tier = modelData.key
                        Keys.onReturnPressed: vm.tier = modelData.key
                        FocusRing {}
                        Layout.fillWidth: true
                        implicitHeight: 56
                        radius: 14
                        color: selected ? Theme.tint(Theme.seed, 0.18) : Theme.card
                        border.width: selected ? 1.5 : 1
                        border.color: selected ? Theme.seed : Theme.outline

                        MouseArea {
                            anchors.fill: parent
                            onClicked: vm.tier = tierTile.modelData.key
                        }
                        RowLayout {
                            anchors.fill: parent
                            anchors.leftMargin: 12
                            anchors.rightMargin: 14
                            spacing: 10
                            MaterialIcon {
                                icon: tierTile.selected ? Theme.icons.radioOn : Theme.icons.radioOff
                                size: 20
                                color: tierTile.selected ? Theme.primary : Theme.textMuted
                            }
                            Body {
                                text: tierTile.modelData.label
                                font.pixelSize: Theme.itemSize
                                font.weight: Font.DemiBold
                            }
                            Caption {
                                Layout.fillWidth: true
                                text: tierTile.modelData.devices
                                elide: Text.ElideRight
                            }
                            Body {
                                text: tierTile.modelData.price
                                color: tierTile.selected ? Theme.primary : Theme.textSecondary
                                font.weight: Font.Bold
                            }
                        }
                    }
                }
                Rectangle {
                    Layout.fillWidth: true
                    implicitHeight: tipRow.implicitHeight + 20
                    radius: 12
                    color: Theme.tint(Theme.amber, 0.08)
                    RowLayout {
                        id: tipRow
                        anchors.fill: parent
                        anchors.margins: 10
                        spacing: 8
                        MaterialIcon {
                            Layout.alignment: Qt.AlignTop
                            icon: Theme.icons.lightbulb
                            size: 18
                            color: Theme.amber
                        }
                        Caption {
                            Layout.fillWidth: true
                            text: "本线路非常适合团队协作与日常跨设备办公。若您的业务涉及海外平台多账号运营、对 IP 独立性有严格要求，建议专号专用：一号一设备+独享专用APP（不与他人或其他设备共享）。"
                            wrapMode: Text.Wrap
                            color: Theme.textSecondary
                            lineHeight: 1.3
                        }
                    }
                }
            }
        }

        // The term.
        Heading {
            Layout.topMargin: 4
            text: "付费周期"
        }
        Caption {
            Layout.fillWidth: true
            text: "App 软件版：支持按月开通（选择季付 / 年付更享优惠）"
            wrapMode: Text.Wrap
        }
        Rectangle {
            objectName: "neworder-terms"
            Layout.fillWidth: true
            implicitHeight: 44
            radius: 22
            color: "transparent"
            border.width: 1
            border.color: Theme.tint(Theme.white, 0.2)
            clip: true
            Row {
                anchors.fill: parent
                Repeater {
                    model: vm.termLabels
                    Rectangle {
                        id: segment
                        required property string modelData
                        required property int index
                        readonly property bool selected: vm.term === index
                        objectName: "neworder-term-" + index
                        Accessible.role: Accessible.RadioButton
                        Accessible.name: modelData
                        Accessible.checkable: true
                        Accessible.checked: selected
                        Accessible.onPressAction: vm.term = index
                        activeFocusOnTab: true
                        Keys.onSpacePressed: vm.term = index
                        Keys.onReturnPressed: vm.term = index
                        FocusRing {}
                        width: parent.width / 3
                        height: parent.height
                        radius: 22
                        color: selected ? Theme.tint(Theme.seed, 0.35) : "transparent"
                        Row {
                            anchors.centerIn: parent
                            spacing: 6
                            MaterialIcon {
                                visible: segment.selected
                                icon: Theme.icons.done
                                size: 16
                                color: Theme.text
                                anchors.verticalCenter: parent.verticalCenter
                            }
                            Body {
                                text: segment.modelData
                                color: segment.selected ? Theme.text : Theme.textSecondary
                                font.weight: segment.selected ? Font.DemiBold : Font.Normal
                                anchors.verticalCenter: parent.verticalCenter
                            }
                        }
                        MouseArea {
                            anchors.fill: parent
                            onClicked: vm.term = segment.index
                        }
                    }
                }
            }
        }

        PrimaryButton {
            objectName: "neworder-submit"
            Layout.fillWidth: true
            Layout.topMargin: 6
            text: "确认下单"
            busy: vm.submitting
            onClicked: page.submit()
        }
        Body {
            Layout.fillWidth: true
            horizontalAlignment: Text.AlignHCenter
            text: "注：App标准版 ¥299/月（含100G）· 旗舰版 ¥599/月（含300G）· 均含纯净海外线路 · 实际应付以订单为准。"
            wrapMode: Text.Wrap
            color: Theme.textMuted
            font.pixelSize: Theme.tinySize
            lineHeight: 1.3
        }
    }

}
