/*
 * Turns one Inputs snapshot into the View of the connection screen. compute() is the entry point
 * and asks the small functions above it for texts, tones and flags. The current time comes in with
 * the inputs, so ages are measured against the snapshot and no clock is read here. Fields that do
 * not apply to the status keep their defaults, which is how the identity texts and the session
 * line stay unset while not connected.
 */
#include "ui/connection/connection_page_view.h"
#include <cmath>

namespace tavro::connection_page {

// The unit is chosen before rounding: 1536 gives "1.5" KB/s and 1048576 gives "1.0" MB/s, while
// 1023.6 still counts as bytes and reads "1024" B/s.
Rate formatRate(double r) {
    if (r < 1024)
        return {QString::number(r, 'f', 0), QStringLiteral("B/s")};
    if (r < 1048576)
        return {QString::number(r / 1024, 'f', 1), QStringLiteral("KB/s")};
    return {QString::number(r / 1048576, 'f', 1), QStringLiteral("MB/s")};
}

// Totals stay in MB whatever their size: 2048 reads "2048.0 MB".
QString sessionLine(double downTotalMb, double upTotalMb) {
    return QStringLiteral("本次会话  ↓") + QString::number(downTotalMb, 'f', 1) + QStringLiteral(" MB   ↑") +
           QString::number(upTotalMb, 'f', 1) + QStringLiteral(" MB");
}

// coreStarting matters only while connecting; disconnected and error share the invitation to tap.
QString hintFor(ConnStatus status, bool coreStarting) {
    switch (status) {
    case ConnStatus::connecting:
        return coreStarting ? QStringLiteral("正在准备安全通道（首次启动需数秒）…") : QStringLiteral("正在接入海外本地网络，请稍候…");
    case ConnStatus::reconnecting:
        return QStringLiteral("网络轻微波动，正在为您自动恢复…（点击可断开）");
    case ConnStatus::connected:
        return QStringLiteral("已成功接入 · 点击断开");
    case ConnStatus::disconnected:
    case ConnStatus::error:
        break;
    }
    return QStringLiteral("点击按钮，一键接入海外本地网络");
}

Tone statusTone(ConnStatus status) {
    switch (status) {
    case ConnStatus::connected:
        return Tone::Success;
    case ConnStatus::error:
        return Tone::Danger;
    case ConnStatus::reconnecting:
        return Tone::Warning;
    case ConnStatus::disconnected:
    case ConnStatus::connecting:
        break;
    }
    return Tone::Neutral;
}

// Counts full 24-hour spans, not calendar dates: 47 hours give 1 day, 23 hours give the "today"
// text, and so does an assignment time later than now.
QString stableRunLabel(const QDateTime &assignedAt, const QDateTime &now) {
    const qint64 days = assignedAt.msecsTo(now) / (24LL * 3600 * 1000); // whole days, towards zero
    if (days >= 1)
        return QStringLiteral("已稳定运行 ") + QString::number(days) + QStringLiteral(" 天");
    return QStringLiteral("今日启用");
}

// replace() changes the string in place, hence the copy; each occurrence is replaced, and a label
// without the word comes back unchanged.
QString networkLabel(const QString &raw) {
    QString s = raw;
    return s.replace(QStringLiteral("网络"), QStringLiteral("专线"));
}

// The service's address is used only when the masked one is empty. A masked "—" or "确认中" therefore
// gives an empty text without trying the other, and copyExitIp() then does nothing.
QString exitIpText(const QString &maskedIp, const QString &serviceExitIp) {
    const QString text = maskedIp.isEmpty() ? serviceExitIp : maskedIp;
    if (text.isEmpty() || text == QStringLiteral("—") || text == QStringLiteral("确认中"))
        return {};
    return text;
}

bool rehealNoticeShown(const std::optional<QDateTime> &lastRehealAt, const QDateTime &now) {
    if (!lastRehealAt)
        return false;
    // A heal "in the future" means the wall clock was set back: the notice is not kept up for it.
    const qint64 age = lastRehealAt->msecsTo(now);
    // At exactly 8000 ms the notice is gone. rebuild() in the model times its expiry by the same 8
    // s, so the two must change together.
    return age >= 0 && age < 8000;
}

QString verdictText(EgressVerdict verdict) {
    switch (verdict) {
    case EgressVerdict::ok:
        return QStringLiteral("出口一致");
    case EgressVerdict::reheal:
        return QStringLiteral("出口异常 · 自动修复中");
    case EgressVerdict::unknown:
        break;
    }
    return QStringLiteral("校验中");
}

Tone verdictTone(EgressVerdict verdict) {
    switch (verdict) {
    case EgressVerdict::ok:
        return Tone::Success;
    case EgressVerdict::reheal:
        return Tone::Danger;
    case EgressVerdict::unknown:
        break;
    }
    return Tone::Neutral;
}

int bellCount(int unread, bool updateAvailable) { return unread + (updateAvailable ? 1 : 0); }

// After an error a tap connects, which makes the same button the retry; while reconnecting it
// gives up the attempt instead.
ToggleAction toggleActionFor(ConnStatus status) {
    switch (status) {
    case ConnStatus::connecting:
        return ToggleAction::none;
    case ConnStatus::connected:
    case ConnStatus::reconnecting:
        return ToggleAction::disconnect;
    case ConnStatus::disconnected:
    case ConnStatus::error:
        break;
    }
    return ToggleAction::connect;
}

View compute(const Inputs &in) {
    View v;
    v.statusLabel = label(in.status);
    v.statusTone = statusTone(in.status);
    // Busy does not mean disabled: reconnecting is busy yet enabled, because toggleActionFor()
    // lets a tap disconnect then. Only connecting is both busy and disabled.
    v.powerBusy = in.status == ConnStatus::connecting || in.status == ConnStatus::reconnecting;
    v.powerEnabled = in.status != ConnStatus::connecting;
    v.powerActive = in.status == ConnStatus::connected;
    v.hint = hintFor(in.status, in.coreStarting);

    // The branch below dereferences the identity, so this flag must keep including has_value().
    v.identityShown = in.status == ConnStatus::connected && in.identity.has_value();
    if (v.identityShown) {
        const EgressIdentity &id = *in.identity;
        // The line number and stable run come from the device, which may be absent; each then
        // stays empty without hiding the rest.
        if (in.device && in.device->lineNo && !in.device->lineNo->isEmpty())
            v.lineNo = *in.device->lineNo;
        if (id.hasLocation())
            v.location = id.locationLabel();
        v.network = networkLabel(id.networkLabel);
        v.exitIp = exitIpText(id.maskedIp, in.exitIp);
        if (in.device && in.device->assignedAt)
            v.stableRun = stableRunLabel(*in.device->assignedAt, in.now);
        v.verdictText = connection_page::verdictText(in.verdict);
        v.verdictTone = verdictTone(in.verdict);
    } else {
        // Connected without an identity still counts as identifying; reconnecting gets the
        // not-connected text.
        const bool identifying = in.status == ConnStatus::connecting || in.status == ConnStatus::connected;
        v.identityPlaceholder = identifying ? QStringLiteral("正在识别海外网络环境…") : QStringLiteral("未连接 · 点击上方按钮开启服务");
    }

    // Rates are formatted in every status, the session line only while connected.
    v.down = formatRate(in.traffic.downRate);
    v.up = formatRate(in.traffic.upRate);
    if (in.status == ConnStatus::connected)
        v.session = sessionLine(in.traffic.downTotalMb, in.traffic.upTotalMb);

    v.rehealNotice = rehealNoticeShown(in.lastRehealAt, in.now);
    if (in.status == ConnStatus::error)
        v.errorNotice = in.lastError.isEmpty() ? QStringLiteral("连接遇到小波动，请重试（通常再次点击即可成功）") : in.lastError;
    // Must follow the error text above, since it clears it: a locked network shows the guard
    // notice alone. Outside the error status lockedOut has no effect here.
    if (in.lockedOut && in.status == ConnStatus::error) {
        v.guardNotice = QStringLiteral("上次异常退出，网络已锁定");
        v.errorNotice.clear();
    }
    v.bellCount = bellCount(in.unread, in.updateAvailable);
    return v;
}

} // namespace tavro::connection_page
