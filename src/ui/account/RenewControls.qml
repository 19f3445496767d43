import QtQuick
import TavroValdor

// The auto-renew switch: usable once the current setting is known and no change is running.
SwitchRow {
    id: row
    objectName: "account-renew"
    title: "自动续费"
    subtitle: "到期自动从余额扣费，避免服务中断"
    RenewControlsModel { id: renew }
    checked: renew.on
    busy: renew.busy
    enabled: renew.known && !renew.busy
    onToggledTo: (on) => renew.toggle(on).then(function (outcome) {
        Nav.say(outcome)
    })
}
