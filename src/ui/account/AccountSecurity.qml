import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// Name and phone, then the security log, password change and sign-out.
SectionLoader {
    id: root
    required property AccountPageModel vm
    signal changePasswordRequested()
    signal logoutRequested()
    status: vm.meState
    errorName: "account-security-error"
    onRetry: root.vm.retryMe()

    placeholder: Item {
        width: parent.width
        implicitHeight: loading.implicitHeight + 16
        BusyIndicator {
            id: loading
            objectName: "account-security-loading"
            anchors.horizontalCenter: parent.horizontalCenter
            y: 8
            implicitWidth: 32
            implicitHeight: 32
            running: visible
        }
    }
    ColumnLayout {
        width: parent.width
        spacing: 0
        KvRow { objectName: "account-name"; Layout.fillWidth: true; label: "姓名"; value: root.vm.name }
        KvRow { objectName: "account-phone"; Layout.fillWidth: true; label: "手机号"; value: root.vm.phone }
        NavTile {
            objectName: "account-security-log"
            Layout.fillWidth: true
            Layout.topMargin: 6
            glyph: Theme.icons.history
            title: "安全日志"
            subtitle: "登录 · 设备 · 线路变更记录"
            onClicked: Nav.push("account/SecurityLogPage.qml", {})
        }
        NavTile {
            objectName: "account-change-password"
            Layout.fillWidth: true
            glyph: Theme.icons.lock
            title: "修改密码"
            onClicked: root.changePasswordRequested()
        }
        NavTile {
            objectName: "account-logout"
            Layout.fillWidth: true
            glyph: Theme.icons.logout
            tint: Theme.error
            title: "退出登录"
            titleColor: Theme.error
            chevron: false
            onClicked: root.logoutRequested()
        }
    }
}
