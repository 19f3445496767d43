import QtQuick
import QtQuick.Layouts
import TavroValdor

// "应用设置": launch at login, connect at start, LAN access, close to tray, the update check tile
// and the log export.
AccountSection {
    id: section
    objectName: "account-settings"
    title: "应用设置"
    AppSettingsModel { id: settings }

    ColumnLayout {
        width: parent.width
        spacing: 12
        SwitchRow {
            objectName: "account-launch-at-login"
            Layout.fillWidth: true
            title: "开机自启"
            subtitle: settings.launchSubtitle
            checked: settings.launchAtLogin
            enabled: settings.launchKnown
            onToggledTo: (on) => {
                const outcome = settings.setLaunchAtLogin(on)
                Nav.say(outcome)
            }
        }
        SwitchRow {
            objectName: "account-auto-connect"
            Layout.fillWidth: true
            title: "启动时自动连接"
            subtitle: "打开 Tavro Valdor 后自动连接海外专线"
            checked: settings.autoConnect
            enabled: !settings.loading
            onToggledTo: (on) => {
                const outcome = settings.setAutoConnect(on)
                Nav.say(outcome)
            }
        }
        SwitchRow {
            objectName: "account-allow-lan"
            Layout.fillWidth: true
            title: "允许访问局域网"
            subtitle: "连接时仍可访问本地打印机、NAS 等设备"
            checked: settings.allowLan
            enabled: !settings.loading
            onToggledTo: (on) => {
                const outcome = settings.setAllowLan(on)
                Nav.say(outcome)
            }
        }
        SwitchRow {
            objectName: "account-close-to-tray"
            Layout.fillWidth: true
            title: "关闭窗口时最小化到托盘"
            subtitle: "关闭主窗口时驻留托盘 · 跨境访问持续运行"
            checked: settings.closeToTray
            enabled: !settings.loading
            onToggledTo: (on) => settings.setCloseToTray(on).then(function (outcome) {
                Nav.say(outcome)
            })
        }
        CheckUpdateTile {
            Layout.fillWidth: true
        }
        NavTile {
            objectName: "account-export-logs"
            Layout.fillWidth: true
            glyph: Theme.icons.download
            title: "导出日志"
            subtitle: settings.exporting ? "正在导出…" : "打包运行日志，便于提交给客服"
            enabled: !settings.exporting
            onClicked: settings.exportLogs().then(function (outcome) {
                Nav.say(outcome)
            })
        }
    }
}
