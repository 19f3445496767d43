import QtQuick
import QtQuick.Controls.Material
import QtQuick.Layouts
import TavroValdor

// The account tab: service status, traffic chart, plan, wallet, account and app settings in one
// scrolling list. Texts and decisions come from AccountPageModel; this file lays them out.
ScrollPage {
    id: page
    objectName: "account-page"
    barName: "account-bar"
    title: "账户中心"
    scrollName: "account-list"
    contentHeight: column.implicitHeight + 24
    // The indicator ends as soon as the refresh has been asked for.
    pullToRefresh: true
    pullHintName: "account-pull-hint"
    onPulled: account.refreshData()

    AccountPageModel {
        id: account
        onOpenDialog: (kind) => {
            if (kind === "quota")
                page.openQuotaPack()
            else if (kind === "topup")
                page.openTopup()
        }
        onEnterTickChanged: fade.replay()
    }

    // Dialogs live only while open: made on demand, destroyed when closed.
    function openDialog(file, props) {
        const component = Qt.createComponent(file)
        if (component.status !== Component.Ready) {
            console.warn(component.errorString())
            return null
        }
        const dialog = component.createObject(page, props || {})
        dialog.closed.connect(function () {
            // A page torn down with the dialog open (sign-out) has taken the dialog with it already.
            if (dialog && typeof dialog.destroy === "function")
                dialog.destroy()
        })
        dialog.open()
        return dialog
    }
    function openTopup() { return openDialog("TopupDialog.qml") }
    function openQuotaPack() {
        return openDialog("QuotaPackDialog.qml", { openTopup: page.openTopup })
    }
    function confirmLogout() {
        Nav.confirm({ title: "退出登录", text: "退出后需重新登录才能使用海外专线。", no: "取消", yes: "退出登录",
                      destructive: true }).then(function (yes) {
            if (yes === true)
                account.logout()
        })
    }

    barActions: [
        IconButton {
            objectName: "account-refresh"
            glyph: Theme.icons.refresh
            tip: "刷新"
            onClicked: account.refreshData()
        }
    ]

    body: FadeInUp {
        id: fade
        x: 16
        width: page.flickable.width - 32
        height: column.implicitHeight
        offset: 8
        duration: 180
        function replay() { replayAnim.restart() }
        NumberAnimation {
            id: replayAnim
            target: fade
            property: "progress"
            from: 0
            to: 1
            duration: 180
            easing.type: Easing.OutCubic
        }

        ColumnLayout {
            id: column
            width: fade.width
            spacing: 16

            UpdateBanner {
                Layout.fillWidth: true
                Layout.topMargin: 8
            }

            ServiceStatusCard {
                Layout.fillWidth: true
                vm: account
                onQuotaPackRequested: page.openQuotaPack()
            }

            TrafficHistoryChart {
                objectName: "account-chart"
                Layout.fillWidth: true
                Layout.topMargin: -4
                visible: account.chartShown
                series: account.chartSeries
                remainingMb: account.chartRemainingMb
            }

            AccountSection {
                objectName: "account-plan"
                Layout.fillWidth: true
                title: "我的套餐"
                spacing: 16 // between the plan rights and the auto-renew switch
                PlanRights {
                    width: parent.width
                    vm: account
                }
                RenewControls {
                    width: parent.width
                }
            }

            AccountSection {
                objectName: "account-wallet"
                Layout.fillWidth: true
                title: "钱包与账单"
                WalletSection {
                    width: parent.width
                    vm: account
                    onTopupRequested: page.openTopup()
                }
            }

            AccountSection {
                objectName: "account-security"
                Layout.fillWidth: true
                title: "账号与安全"
                AccountSecurity {
                    width: parent.width
                    vm: account
                    onChangePasswordRequested: page.openDialog("ChangePasswordDialog.qml")
                    onLogoutRequested: page.confirmLogout()
                }
            }

            AppSettingsSection {
                Layout.fillWidth: true
            }

            Item { implicitHeight: 24 }
        }
    }
}
