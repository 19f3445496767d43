import QtQuick
import QtQuick.Controls.Material
import TavroValdor

// The sign-in screen: phone and password, one primary button, the way to registration.
StackView {
    id: stack
    objectName: "login-page"

    LoginPageModel {
        id: model
    }

    initialItem: Rectangle {
        color: Theme.background

        Flickable {
            id: flick
            anchors.fill: parent
            contentWidth: width
            contentHeight: Math.max(height, form.implicitHeight + 64)
            boundsBehavior: Flickable.StopAtBounds
            clip: true
            ScrollBar.vertical: ScrollBar {}

            Column {
                id: form
                width: Math.min(420, flick.width - 48)
                anchors.horizontalCenter: parent.horizontalCenter
                y: Math.max(32, (flick.contentHeight - implicitHeight) / 2)
                spacing: 0

                MaterialIcon {
                    objectName: "login-shield"
                    anchors.horizontalCenter: parent.horizontalCenter
                    icon: Theme.icons.shield
                    size: 64
                    color: Theme.seed
                }
                Item { width: 1; height: 16 }
                Body {
                    objectName: "login-title"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "Tavro Valdor"
                    font.pixelSize: Theme.displaySize
                    font.weight: Font.ExtraBold
                }
                Item { width: 1; height: 8 }
                Body {
                    objectName: "login-subtitle"
                    width: parent.width
                    horizontalAlignment: Text.AlignHCenter
                    text: "纯净、稳定的海外办公线路"
                    color: Theme.textDim
                    font.pixelSize: Theme.itemSize
                }
                Item { width: 1; height: 36 }
                AppTextField {
                    id: phoneField
                    objectName: "login-phone"
                    width: parent.width
                    label: "手机号"
                    leadingIcon: Theme.icons.phone
                    inputMethodHints: Qt.ImhDialableCharactersOnly
                    text: model.phone
                    onTextEdited: model.phone = text
                }
                Item { width: 1; height: 14 }
                AppTextField {
                    id: passwordField
                    objectName: "login-password"
                    width: parent.width
                    label: "密码"
                    leadingIcon: Theme.icons.lock
                    echoMode: model.obscure ? TextInput.Password : TextInput.Normal
                    passwordCharacter: "•"
                    text: model.password
                    onTextEdited: model.password = text
                    trailing: IconButton {
                        objectName: "login-eye"
                        Accessible.name: model.obscure ? "显示密码" : "隐藏密码"
                        glyph: model.obscure ? Theme.icons.visibilityOff : Theme.icons.visibility
                        onClicked: model.toggleObscure()
                    }
                }
                Item { width: 1; height: 28 }
                PrimaryButton {
                    objectName: "login-submit"
                    width: parent.width
                    text: "登录"
                    busy: model.busy
                    // On success the screen is gone by the time the answer returns; its text is empty then.
                    onClicked: model.signIn().then(function (outcome) {
                        if (outcome.text)
                            Nav.snack(outcome.text)
                    })
                }
                Item { width: 1; height: 12 }
                Button {
                    objectName: "login-register"
                    anchors.horizontalCenter: parent.horizontalCenter
                    flat: true
                    enabled: !model.busy
                    text: "还没有账号？免费创建"
                    font.pixelSize: Theme.bodySize
                    Material.foreground: Theme.primary
                    onClicked: stack.push("RegisterPage.qml")
                }
            }
        }
    }

}
