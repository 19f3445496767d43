import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// "修改密码": three obscured fields; a success signs out.
AppDialog {
    id: dialog
    objectName: "password-dialog"
    title: "修改密码"
    busy: form.busy
    primaryText: "确认修改"
    secondaryText: "取消"
    onSecondary: dialog.close()
    onPrimary: form.submit(oldField.text, newField.text, confirmField.text).then(function (outcome) {
        if (!outcome.close)
            return
        const vm = form
        dialog.close()
        Nav.snack(outcome.text)
        vm.logout()
    })

    ChangePasswordModel { id: form }

    ColumnLayout {
        width: parent ? parent.width : implicitWidth
        spacing: 8
        TextField {
            id: oldField
            objectName: "password-old"
            Layout.fillWidth: true
            placeholderText: "原密码"
            echoMode: TextInput.Password
            passwordCharacter: "•" // as on the sign-in screen
            enabled: !form.busy
        }
        TextField {
            id: newField
            objectName: "password-new"
            Layout.fillWidth: true
            placeholderText: "新密码（至少 6 位）"
            echoMode: TextInput.Password
            passwordCharacter: "•" // as on the sign-in screen
            enabled: !form.busy
        }
        TextField {
            id: confirmField
            objectName: "password-confirm"
            Layout.fillWidth: true
            placeholderText: "确认新密码"
            echoMode: TextInput.Password
            passwordCharacter: "•" // as on the sign-in screen
            enabled: !form.busy
        }
        Body {
            objectName: "password-error"
            Layout.fillWidth: true
            visible: text.length > 0
            text: form.errorText
            color: Theme.error
            wrapMode: Text.Wrap
            font.pixelSize: Theme.noteSize
        }
    }
}
