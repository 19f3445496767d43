import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "一键线路体检": four step cards that fill in as the reports arrive, then the summary, one
// prescription per failed check, and the way to support. Every value comes from the vm; closing the
// page drops the run with it.
ScrollPage {
    id: page
    objectName: "diag-page"
    // Tests and screenshots of the empty screen keep the run from starting.
    property bool autoStart: true

    DiagnosisPageModel {
        id: vm
        autoStart: page.autoStart
    }

    function repair() {
        Nav.snack("正在为您修复线路…")
        vm.repair().then(function (outcome) {
            Nav.say(outcome)
        })
    }

    function showGuide(kind) {
        const g = vm.guide(kind)
        // The guide is a map; the linter does not see its keys.
        guideSheet.title = g.title // qmllint disable type
        guideSheet.lines = g.lines
        guideSheet.open()
    }

    barName: "diag-bar"
    title: "一键线路体检"
    showBack: true
    onBack: Nav.pop()
    contentHeight: body.implicitHeight + 40
    scrollBar: false
    body: ColumnLayout {
        id: body
        x: Theme.pageMargin
        y: 8
        width: Math.min(page.flickable.width - 2 * Theme.pageMargin, 720)
        spacing: Theme.cardSpacing + 2

        Card {
            objectName: "diag-error"
            visible: vm.errorText.length > 0
            Layout.fillWidth: true
            RowLayout {
                width: parent.width
                spacing: 12
                MaterialIcon { icon: Theme.icons.errorOutline; color: Theme.error; size: 22 }
                Body {
                    objectName: "diag-error-text"
                    Layout.fillWidth: true
                    text: vm.errorText
                    color: Theme.error
                    wrapMode: Text.Wrap
                }
            }
        }

        Repeater {
            model: vm.errorText.length > 0 ? [] : vm.cards
            delegate: Card {
                id: stepCard
                required property var modelData
                objectName: "diag-step-" + modelData.id
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 14
                    Item {
                        objectName: "diag-step-" + stepCard.modelData.id + "-icon"
                        property string stepState: stepCard.modelData.state
                        Layout.alignment: Qt.AlignVCenter
                        implicitWidth: 26
                        implicitHeight: 26
                        ProgressRing {
                            anchors.centerIn: parent
                            width: 20
                            height: 20
                            color: Theme.primary
                            visible: stepCard.modelData.state === "running"
                        }
                        MaterialIcon {
                            anchors.centerIn: parent
                            visible: stepCard.modelData.state !== "running"
                            size: 24
                            icon: stepCard.modelData.state === "pass" ? Theme.icons.checkCircle
                                : stepCard.modelData.state === "fail" ? Theme.icons.cancel
                                : Theme.icons.circleOutline
                            color: stepCard.modelData.state === "pass" ? Theme.teal
                                 : stepCard.modelData.state === "fail" ? Theme.error
                                 : Theme.textDisabled
                        }
                    }
                    ColumnLayout {
                        Layout.fillWidth: true
                        spacing: 3
                        Heading {
                            objectName: "diag-step-" + stepCard.modelData.id + "-title"
                            text: stepCard.modelData.title
                            color: stepCard.modelData.state === "waiting" ? Theme.textDisabled : Theme.text
                            font.pixelSize: Theme.itemSize
                        }
                        Body {
                            objectName: "diag-step-" + stepCard.modelData.id + "-detail"
                            Layout.fillWidth: true
                            text: stepCard.modelData.detail
                            color: stepCard.modelData.state === "fail" ? Theme.error
                                 : stepCard.modelData.state === "waiting" ? Theme.textDisabled : Theme.textSecondary
                            wrapMode: Text.Wrap
                            font.pixelSize: Theme.noteSize
                        }
                    }
                }
            }
        }

        Card {
            objectName: "diag-summary"
            visible: vm.summaryShown
            Layout.fillWidth: true
            Layout.topMargin: 6
            border.width: 1
            border.color: Theme.tint(Theme.toneColor(vm.summaryTone), 0.45)
            RowLayout {
                width: parent.width
                spacing: 10
                MaterialIcon {
                    icon: vm.summaryAttention ? Theme.icons.info : Theme.icons.verified
                    color: Theme.toneColor(vm.summaryTone)
                    size: 24
                }
                Heading {
                    objectName: "diag-summary-heading"
                    Layout.fillWidth: true
                    text: vm.summaryHeading
                    color: Theme.toneColor(vm.summaryTone)
                    font.pixelSize: Theme.subtitleSize
                }
            }
            Body {
                objectName: "diag-summary-text"
                width: parent.width
                text: vm.summaryText
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                lineHeight: 1.3
                font.pixelSize: Theme.noteSize
            }
        }

        Repeater {
            model: vm.prescriptions
            delegate: Card {
                id: rx
                required property var modelData
                objectName: "diag-rx-" + modelData.id
                Layout.fillWidth: true
                RowLayout {
                    width: parent.width
                    spacing: 10
                    MaterialIcon {
                        Layout.alignment: Qt.AlignTop
                        icon: Theme.icons.lightbulb
                        color: Theme.amber
                        size: 20
                    }
                    Body {
                        objectName: "diag-rx-" + rx.modelData.id + "-text"
                        Layout.fillWidth: true
                        text: rx.modelData.text
                        wrapMode: Text.Wrap
                    }
                }
                Item {
                    width: parent.width
                    implicitHeight: action.visible ? action.implicitHeight : 0
                    Button {
                        id: action
                        objectName: "diag-rx-" + rx.modelData.id + "-action"
                        readonly property bool filled: rx.modelData.action === "reheal"
                        anchors.right: parent.right
                        visible: rx.modelData.action !== ""
                        enabled: rx.modelData.action !== "retry" || vm.mainEnabled
                        text: rx.modelData.actionText
                        implicitHeight: 38
                        leftPadding: 14
                        rightPadding: 16
                        font.pixelSize: Theme.bodySize
                        font.weight: Font.DemiBold
                        onClicked: {
                            if (rx.modelData.action === "reheal")
                                page.repair()
                            else if (rx.modelData.action === "guideNetwork")
                                page.showGuide("network")
                            else if (rx.modelData.action === "guideDns")
                                page.showGuide("dns")
                            else if (rx.modelData.action === "retry")
                                vm.start()
                        }
                        background: Rectangle {
                            radius: 12
                            color: action.filled ? (action.down ? Qt.darker(Theme.seed, 1.2) : Theme.seed)
                                                 : (action.down ? Theme.tint(Theme.white, 0.06) : "transparent")
                            border.width: action.filled ? 0 : 1
                            border.color: Theme.tint(Theme.primary, 0.5)
                            opacity: action.enabled ? 1 : 0.4
                        }
                        contentItem: Row {
                            spacing: 6
                            MaterialIcon {
                                anchors.verticalCenter: parent.verticalCenter
                                size: 18
                                color: action.filled ? Theme.white : Theme.primary
                                icon: rx.modelData.action === "reheal" ? Theme.icons.healing
                                    : rx.modelData.action === "retry" ? Theme.icons.refresh : Theme.icons.menuBook
                            }
                            Text {
                                anchors.verticalCenter: parent.verticalCenter
                                text: action.text
                                font: action.font
                                color: action.filled ? Theme.white : Theme.primary
                            }
                        }
                    }
                }
            }
        }

        Button {
            id: supportLink
            objectName: "diag-support"
            visible: vm.supportLinkShown
            Layout.alignment: Qt.AlignHCenter
            flat: true
            text: "仍未解决？联系我们"
            font.pixelSize: Theme.bodySize
            onClicked: supportSheet.openFor(vm)
            background: Item {}
            contentItem: Row {
                spacing: 6
                MaterialIcon {
                    anchors.verticalCenter: parent.verticalCenter
                    icon: Theme.icons.headset
                    size: 18
                    color: Theme.primary
                }
                Text {
                    anchors.verticalCenter: parent.verticalCenter
                    text: supportLink.text
                    font: supportLink.font
                    color: Theme.primary
                }
            }
        }

        PrimaryButton {
            id: recheck
            objectName: "diag-recheck"
            Layout.fillWidth: true
            Layout.topMargin: 10
            text: vm.mainText
            enabled: vm.mainEnabled
            onClicked: vm.start()
            contentItem: Item {
                implicitHeight: Theme.buttonHeight
                Row {
                    anchors.centerIn: parent
                    spacing: 8
                    ProgressRing {
                        anchors.verticalCenter: parent.verticalCenter
                        width: 18
                        height: 18
                        color: Theme.textDisabled
                        visible: vm.running
                    }
                    MaterialIcon {
                        anchors.verticalCenter: parent.verticalCenter
                        visible: !vm.running
                        icon: Theme.icons.refresh
                        size: 20
                        color: Theme.white
                    }
                    Text {
                        objectName: "diag-recheck-text"
                        anchors.verticalCenter: parent.verticalCenter
                        text: recheck.text
                        font: recheck.font
                        color: recheck.enabled ? Theme.white : Theme.textDisabled
                    }
                }
            }
        }
    }

    BottomSheet {
        id: guideSheet
        objectName: "diag-guide"
        property var lines: []
        Repeater {
            model: guideSheet.lines
            delegate: Body {
                required property var modelData
                required property int index
                objectName: "diag-guide-line-" + (index + 1)
                width: parent ? parent.width : 0
                text: modelData
                color: Theme.textSecondary
                wrapMode: Text.Wrap
                lineHeight: 1.3
            }
        }
    }

    SupportSheet {
        id: supportSheet
    }
}
