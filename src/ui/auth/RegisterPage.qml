import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// Registration over the sign-in screen: the form, the agreement row with its sheet, and "注册".
// A successful registration returns to the sign-in screen (not signed in).
ScrollPage {
    id: page
    objectName: "register-page"

    RegisterPageModel {
        id: vm
    }

    barName: "register-bar"
    title: "创建您的账号"
    showBack: true
    onBack: page.StackView.view.pop()
    contentHeight: form.implicitHeight + 48
    body: Column {
        id: form
        width: Math.min(420, page.flickable.width - 48)
        anchors.horizontalCenter: parent.horizontalCenter
        y: 16
        spacing: 14

        AppTextField {
            objectName: "register-name"
            width: parent.width
            label: "联系人姓名"
            leadingIcon: Theme.icons.person
            text: vm.name
            onTextEdited: vm.name = text
        }
        AppTextField {
            objectName: "register-phone"
            width: parent.width
            label: "手机号"
            leadingIcon: Theme.icons.phone
            inputMethodHints: Qt.ImhDialableCharactersOnly
            text: vm.phone
            onTextEdited: vm.phone = text
        }
        AppTextField {
            objectName: "register-password"
            width: parent.width
            label: "设置密码（至少 6 位）"
            leadingIcon: Theme.icons.lock
            echoMode: TextInput.Password
            passwordCharacter: "•"
            text: vm.password
            onTextEdited: vm.password = text
        }
        Column {
            width: parent.width
            spacing: 4
            Caption {
                text: "联系方式类型"
                leftPadding: 4
            }
            ComboBox {
                objectName: "register-contact-type"
                width: parent.width
                model: vm.contactTypes
                textRole: "label"
                valueRole: "value"
                currentIndex: vm.contactTypeIndex
                onActivated: vm.contactType = currentValue
            }
        }
        AppTextField {
            objectName: "register-contact-account"
            width: parent.width
            label: "联系方式账号（可选）"
            leadingIcon: Theme.icons.alternateEmail
            text: vm.contactAccount
            onTextEdited: vm.contactAccount = text
        }
        Flow {
            width: parent.width
            spacing: 0
            CheckBox {
                objectName: "register-agree"
                checked: vm.agreed
                onToggled: vm.agreed = checked
                padding: 0
            }
            Body {
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: "我已阅读并同意"
                color: Theme.textSecondary
                font.pixelSize: Theme.noteSize
            }
            Body {
                objectName: "register-agreement-link"
                Accessible.role: Accessible.Link
                Accessible.name: text
                Accessible.onPressAction: agreementSheet.open()
                activeFocusOnTab: true
                Keys.onSpacePressed: agreementSheet.open()
                Keys.onReturnPressed: agreementSheet.open()
                FocusRing { radius: 4 }
                height: 40
                verticalAlignment: Text.AlignVCenter
                text: "《Tavro 海外专线服务须知与用户协议》"
                color: Theme.primary
                font.pixelSize: Theme.noteSize
                font.underline: true
                MouseArea {
                    anchors.fill: parent
                    cursorShape: Qt.PointingHandCursor
                    onClicked: agreementSheet.open()
                }
            }
        }
        PrimaryButton {
            objectName: "register-submit"
            width: parent.width
            text: "注册"
            busy: vm.busy
            enabled: vm.canSubmit
            onClicked: vm.submit().then(function (outcome) {
                Nav.say(outcome)
                if (outcome.close)
                    page.StackView.view.pop()
            })
        }
    }
    // Escape goes back to sign-in, as the back arrow does, unless a sheet over the page takes it.
    Shortcut {
        sequence: "Esc"
        enabled: page.StackView.status === StackView.Active && !Nav.escapeHeld
        onActivated: page.StackView.view.pop()
    }

    // showAgreementSheet: dragged between 50 % and 95 %, opening at 85 %; reading it ticks nothing.
    BottomSheet {
        id: agreementSheet
        share: 0.85
        minShare: 0.5
        maxShare: 0.95

        Column {
            width: parent ? parent.width : 0
            spacing: 12
            Heading {
                objectName: "agreement-title"
                text: "服务须知与用户协议"
                font.pixelSize: Theme.subtitleSize
            }
            Rectangle { width: parent.width; height: 1; color: Theme.outline }
            Body {
                objectName: "agreement-text"
                width: parent.width
                text: vm.agreement
                wrapMode: Text.Wrap
                color: Theme.textSecondary
                font.pixelSize: Theme.noteSize
                lineHeight: 1.6
            }
            PrimaryButton {
                objectName: "agreement-ok"
                width: parent.width
                text: "我已阅读"
                onClicked: agreementSheet.close()
            }
        }
    }
}
