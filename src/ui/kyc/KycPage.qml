pragma ComponentBehavior: Bound
import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The identity verification tab: review status, the three steps (who I am, business path,
// documents), the pledge and the submission. Every rule and text comes from the vm.
ScrollPage {
    id: screen
    objectName: "kyc-page"

    KycPageModel {
        id: vm
    }

    // The tab's messages float at the top, clear of the form's buttons.
    function say(outcome) {
        if (outcome.text)
            Nav.snack(outcome.text, {top: true})
    }

    // A single-choice or tick row: bold title, grey subtitle under it.
    component ChoiceRow: Item {
        id: row
        property string title
        property string subtitle
        property bool checked: false
        property bool tick: false // a check box instead of a radio button
        signal tapped()
        width: parent ? parent.width : 0
        implicitHeight: Math.max(44, texts.implicitHeight + 16)
        Accessible.role: tick ? Accessible.CheckBox : Accessible.RadioButton
        Accessible.name: title
        Accessible.description: subtitle
        Accessible.checkable: true
        Accessible.checked: checked
        Accessible.onPressAction: tapped()
        Accessible.onToggleAction: tapped()
        activeFocusOnTab: true
        Keys.onSpacePressed: tapped()
        Keys.onReturnPressed: tapped()
        FocusRing {}

        MaterialIcon {
            id: mark
            anchors.left: parent.left
            anchors.top: parent.top
            anchors.topMargin: 10
            size: 22
            icon: row.tick ? (row.checked ? Theme.icons.checkBox : Theme.icons.checkBoxBlank)
                           : (row.checked ? Theme.icons.radioOn : Theme.icons.radioOff)
            color: row.checked ? Theme.primary : Theme.textMuted
        }
        Column {
            id: texts
            anchors.left: mark.right
            anchors.leftMargin: 12
            anchors.right: parent.right
            anchors.top: parent.top
            anchors.topMargin: 10
            spacing: 2
            Heading {
                width: parent.width
                text: row.title
                wrapMode: Text.Wrap
                font.pixelSize: Theme.itemSize
            }
            Body {
                width: parent.width
                visible: row.subtitle.length > 0
                text: row.subtitle
                wrapMode: Text.Wrap
                color: Theme.textMuted
                font.pixelSize: Theme.noteSize
            }
        }
        MouseArea {
            anchors.fill: parent
            cursorShape: Qt.PointingHandCursor
            onClicked: row.tapped()
        }
    }

    component StepTitle: Heading {
        width: parent ? parent.width : 0
        wrapMode: Text.Wrap
        font.pixelSize: Theme.subtitleSize
    }

    component Hint: Body {
        width: parent ? parent.width : 0
        color: Theme.textMuted
        wrapMode: Text.Wrap
        font.pixelSize: Theme.noteSize
        lineHeight: 1.3
    }

    component Divider: Rectangle {
        width: parent ? parent.width : 0
        height: 1
        color: Theme.outline
    }

    barName: "kyc-bar"
    title: "实名认证 · 开通服务"
    scrollName: "kyc-scroll"
    contentHeight: body.implicitHeight + 32
    body: Column {
        id: body
        width: Math.min(720, screen.flickable.width - 2 * Theme.pageMargin)
        x: (screen.flickable.width - width) / 2
        y: 8
        spacing: 12

        // Review status.
        Card {
            objectName: "kyc-status"
            width: parent.width
            Item {
                width: parent.width
                height: 32
                ProgressRing {
                    objectName: "kyc-status-loading"
                    anchors.centerIn: parent
                    visible: vm.statusLoading
                }
                Body {
                    objectName: "kyc-status-error"
                    anchors.verticalCenter: parent.verticalCenter
                    width: parent.width
                    visible: !vm.statusLoading && vm.statusError.length > 0
                    text: vm.statusError
                    elide: Text.ElideRight
                    color: Theme.grey
                }
                RowLayout {
                    anchors.fill: parent
                    visible: !vm.statusLoading && vm.statusError.length === 0 && vm.statusText.length > 0
                    spacing: 10
                    MaterialIcon { icon: Theme.icons.verifiedUser; size: 22; color: Theme.teal }
                    Heading {
                        objectName: "kyc-status-text"
                        Layout.fillWidth: true
                        text: vm.statusText
                        elide: Text.ElideRight
                        font.pixelSize: Theme.itemSize
                    }
                    Body {
                        objectName: "kyc-files"
                        text: vm.filesText
                        color: Theme.grey
                        font.pixelSize: Theme.noteSize
                    }
                }
            }
        }

        // Why verification.
        Card {
            objectName: "kyc-info"
            width: parent.width
            RowLayout {
                width: parent.width
                spacing: 10
                MaterialIcon { Layout.alignment: Qt.AlignTop; icon: Theme.icons.info; size: 22; color: Theme.primary }
                Body {
                    objectName: "kyc-info-text"
                    Layout.fillWidth: true
                    text: "完成认证即可快速开通服务。请如实填写信息——只要是真实的跨境办公需求，我们都全力支持。进行实名认证也是为了保障您所用线路的纯净度，避免受到他人滥用行为的连累。"
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    font.pixelSize: Theme.noteSize
                    lineHeight: 1.3
                }
            }
        }

        // Step one: who I am.
        Card {
            objectName: "kyc-step1"
            width: parent.width
            spacing: 10
            StepTitle { objectName: "kyc-step1-title"; text: "第一步 · 我是" }
            Divider {}
            Hint { objectName: "kyc-country-label"; text: vm.countryFieldLabel }
            Rectangle {
                objectName: "kyc-country"
                Accessible.role: Accessible.ComboBox
                Accessible.name: vm.countryFieldLabel + "：" + vm.countryText
                Accessible.onPressAction: picker.openPicker()
                activeFocusOnTab: true
                Keys.onSpacePressed: picker.openPicker()
                Keys.onReturnPressed: picker.openPicker()
                FocusRing {}
                width: parent.width
                height: 48
                radius: 12
                color: "transparent"
                border.width: 1
                border.color: Theme.tint(Theme.white, 0.18)
                Body {
                    objectName: "kyc-country-text"
                    anchors.left: parent.left
                    anchors.leftMargin: 14
                    anchors.right: searchIcon.left
                    anchors.rightMargin: 8
                    anchors.verticalCenter: parent.verticalCenter
                    text: vm.countryText
                    elide: Text.ElideRight
                    color: vm.countryChosen ? Theme.text : Theme.textDisabled
                    font.pixelSize: Theme.itemSize
                }
                MaterialIcon {
                    id: searchIcon
                    anchors.right: parent.right
                    anchors.rightMargin: 12
                    anchors.verticalCenter: parent.verticalCenter
                    icon: Theme.icons.search
                    size: 20
                    color: Theme.textMuted
                }
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: picker.openPicker()
                }
            }
            ChoiceRow {
                objectName: "kyc-entity-company"
                title: "公司 / 企业"
                checked: !vm.individual
                onTapped: vm.individual = false
            }
            ChoiceRow {
                objectName: "kyc-entity-individual"
                title: "自由职业 / 个人专业人士"
                checked: vm.individual
                onTapped: vm.individual = true
            }
        }

        // Step two: the business path.
        Card {
            objectName: "kyc-step2"
            width: parent.width
            spacing: 6
            StepTitle { text: "第二步 · 我的跨境业务场景" }
            Hint { text: "请选择最贴合您当前情况的选项——满足其中任意一条即可" }
            Divider {}
            Repeater {
                model: vm.paths
                ChoiceRow {
                    required property var modelData
                    objectName: "kyc-path-" + modelData.code
                    title: modelData.title
                    subtitle: modelData.subtitle
                    checked: vm.path === modelData.code
                    onTapped: vm.choosePath(modelData.code)
                }
            }
            Column {
                width: parent.width
                spacing: 6
                visible: vm.path === "F"
                Item { width: 1; height: 4 }
                Divider {}
                Hint {
                    objectName: "kyc-items-hint"
                    text: "请至少勾选两项您能提供证明的选项。（注：您所选的部分项目属于辅助证明，若勾选了这些，请务必再加选至少一项其他准备工作或计划证明共同说明）"
                }
                Repeater {
                    model: vm.startupItems
                    ChoiceRow {
                        required property var modelData
                        objectName: "kyc-item-" + modelData.code
                        tick: true
                        title: modelData.title
                        subtitle: modelData.subtitle
                        checked: vm.fItems.indexOf(modelData.code) >= 0
                        onTapped: vm.toggleItem(modelData.code)
                    }
                }
            }
        }

        // Step three: documents and upload.
        Card {
            objectName: "kyc-step3"
            width: parent.width
            spacing: 8
            StepTitle { text: "第三步 · 上传相关资料" }
            Body {
                objectName: "kyc-checklist-title"
                visible: vm.checklist.length > 0
                text: "您需要准备的资料："
                font.weight: Font.Bold
            }
            Repeater {
                model: vm.checklist
                Body {
                    required property string modelData
                    required property int index
                    objectName: "kyc-doc-" + index
                    width: parent.width
                    text: "• " + modelData
                    wrapMode: Text.Wrap
                    color: Theme.textSecondary
                    lineHeight: 1.3
                }
            }
            Hint {
                objectName: "kyc-checklist-empty"
                visible: vm.checklist.length === 0
                text: "完成前两步选择后，此处将自动为您列出需要准备的资料清单。"
            }
            Hint { text: "我们的团队会全速为您完成审核，通过后即刻为您开通海外专线。" }
            Hint { text: "支持 jpg / png / pdf · 单个文件 ≤ 10MB · 总计 ≤ 50MB" }
            Button {
                objectName: "kyc-upload"
                id: uploadButton
                width: parent.width
                height: 48
                enabled: !vm.busy
                flat: true
                onClicked: vm.upload().then(function (outcome) { screen.say(outcome) })
                background: Rectangle {
                    radius: Theme.buttonRadius
                    color: uploadButton.down ? Theme.tint(Theme.white, 0.06) : "transparent"
                    border.width: 1
                    border.color: parent.enabled ? Theme.primary : Theme.outline
                }
                contentItem: Row {
                    spacing: 8
                    anchors.centerIn: parent
                    MaterialIcon {
                        icon: Theme.icons.upload
                        size: 20
                        color: parent.parent.enabled ? Theme.primary : Theme.textDisabled
                    }
                    Body {
                        text: "选择文件并上传"
                        color: parent.parent.enabled ? Theme.primary : Theme.textDisabled
                        font.pixelSize: Theme.itemSize
                        font.weight: Font.DemiBold
                    }
                }
            }
        }

        // The pledge.
        Card {
            width: parent.width
            ChoiceRow {
                objectName: "kyc-pledge"
                tick: true
                title: "我承诺所提交信息真实有效"
                checked: vm.pledged
                onTapped: vm.pledged = !vm.pledged
            }
        }

        PrimaryButton {
            objectName: "kyc-submit"
            width: parent.width
            text: "提交认证申请"
            enabled: !vm.busy
            onClicked: vm.submit().then(function (outcome) { screen.say(outcome) })
        }
    }

    // The country picker: 70 % of the window, the search field focused, the list filtered live.
    BottomSheet {
        id: picker
        cornerRadius: 16
        share: 0.7
        minShare: 0.7
        maxShare: 0.7
        focusItem: search

        function openPicker() {
            search.text = ""
            open()
        }

        Column {
            width: parent ? parent.width : 0
            spacing: 8
            AppTextField {
                id: search
                objectName: "kyc-picker-search"
                width: parent.width
                label: "搜索国家 / 地区（中英文皆可）"
                leadingIcon: Theme.icons.search
            }
            Item {
                width: parent.width
                height: Math.max(120, screen.height * 0.7 - 140)
                ListView {
                    id: list
                    objectName: "kyc-picker-list"
                    anchors.fill: parent
                    clip: true
                    model: vm.searchCountries(search.text)
                    ScrollBar.vertical: ScrollBar {}
                    delegate: ItemDelegate {
                        required property var modelData
                        objectName: "kyc-picker-row-" + modelData.code
                        width: ListView.view.width
                        height: 40
                        text: modelData.line
                        font.pixelSize: Theme.bodySize
                        onClicked: {
                            vm.chooseCountry(modelData.code)
                            picker.close()
                        }
                    }
                }
                Body {
                    objectName: "kyc-picker-empty"
                    anchors.centerIn: parent
                    visible: list.count === 0
                    text: "无匹配结果"
                    color: Theme.textMuted
                }
            }
        }
    }
}
