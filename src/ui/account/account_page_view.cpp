/*
 * Turns the account data already read into the texts, tones and flags of the account screen, and
 * holds the rules of its dialogs. compute() is the centre: it takes one Inputs snapshot, settles
 * the state of the service, customer and wallet sections, and fills them through the helpers above
 * it. The dialog functions stand apart: topupAmount() reads the field first, and the button text,
 * the selected chip and the refusal are then derived from its TopupAmount. The current time comes
 * in as a parameter instead of being read from the clock here.
 */
#include "ui/account/account_page_view.h"
#include "ui/connection/connection_page_view.h"
#include "model/customer.h"
#include "ui/kit/number_text.h"
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace tavro::account_page {

namespace {
constexpr qint64 kDayMs = 24LL * 3600 * 1000;

// A message that came with the result wins over the fallback, for successes as well as failures.
QString msgOr(const Result<JsonObject> &result, const QString &fallback) {
    return result.msg().isEmpty() ? fallback : result.msg();
}
} // namespace

QString fmtData(double mb) {
    // The unit is chosen before rounding: 512.4 becomes 512 MB, and 1024 is the first value handed
    // to gigabytesText().
    if (mb < 1024)
        return QString::number(std::llround(mb)) + QStringLiteral(" MB");
    return gigabytesText(mb);
}

QString yuan(Money amount) { return QStringLiteral("¥") + amount.text(); }

std::optional<QString> billingEndDate(const std::optional<Wallet> &wallet) {
    if (!wallet || !wallet->billingCurrent)
        return std::nullopt;
    const std::optional<QString> &end = wallet->billingCurrent->cycleEnd;
    if (!end || end->isEmpty())
        return std::nullopt;
    // 2025-03-31T00:00:00 becomes 2025-03-31. Nothing here checks that the text is a date, so
    // balanceDueWarning() parses it for itself.
    return end->size() < 10 ? *end : end->left(10);
}

std::optional<QString> balanceDueWarning(const Wallet &wallet, const QDateTime &now) {
    if (!wallet.billingCurrent)
        return std::nullopt;
    const BillingCycle &bc = *wallet.billingCurrent;
    if (!bc.unpaid)
        return std::nullopt;
    // A balance that just covers the amount gives no warning: with 299 due, 299 is enough and
    // 298.99 is not. An amount of zero gives none either.
    if (!(bc.amount > Money()) || !(wallet.balance < bc.amount))
        return std::nullopt;
    if (!bc.cycleEnd || bc.cycleEnd->size() < 10)
        return std::nullopt;
    const QDate endDate = QDate::fromString(bc.cycleEnd->left(10), Qt::ISODate);
    if (!endDate.isValid())
        return std::nullopt;
    // Counted to the start of the end date in local time. From noon on the 1st to the 9th is 7.5
    // days, which gives 7 and still warns; to the 10th it gives 8 and does not.
    const qint64 days = now.msecsTo(endDate.startOfDay()) / kDayMs; // whole days, towards zero
    if (days > 7)
        return std::nullopt;
    // An end date already past gives zero or a negative count, and both show as 0 days.
    return QStringLiteral("专线将于 ") + QString::number(std::max<qint64>(days, 0)) + QStringLiteral(" 天后到期·余额 ") +
           yuan(wallet.balance) + QStringLiteral(" 不足应缴 ") + yuan(bc.amount) + QStringLiteral("·建议及时充值");
}

Tone statusDotTone(ConnStatus status) {
    // There is no default branch, so a compiler that checks enum switches can point out a status
    // added later.
    switch (status) {
    case ConnStatus::connected:
        return Tone::Success;
    case ConnStatus::connecting:
    case ConnStatus::reconnecting:
        return Tone::Warning;
    case ConnStatus::error:
        return Tone::Danger;
    case ConnStatus::disconnected:
        break;
    }
    return Tone::Muted;
}

// Both limits are exclusive: exactly 0.05 is still Warning and exactly 0.2 is Success.
// quotaWarning() repeats the same limits, so they must change together or the bar and its text
// disagree.
Tone quotaBarTone(double remainingRatio) {
    if (remainingRatio < 0.05)
        return Tone::Danger;
    if (remainingRatio < 0.2)
        return Tone::Warning;
    return Tone::Success;
}

std::optional<QuotaWarning> quotaWarning(double remainingRatio) {
    // The negated test also turns away a ratio that is not a number, in line with quotaBarTone(),
    // where such a ratio ends as Success.
    if (!(remainingRatio < 0.2))
        return std::nullopt;
    if (remainingRatio >= 0.05)
        return QuotaWarning{QStringLiteral("流量剩余不足 20%"), Tone::Warning};
    return QuotaWarning{QStringLiteral("流量即将耗尽"), Tone::Danger};
}

// The device is optional: without it the title is the general one and the quota figures are still
// filled, while the exit address, pill and stable-run texts stay empty and so hide their rows.
ServiceCard serviceCard(const Quota &quota, const std::optional<DeviceInfo> &device, const QString &networkLabel,
                        const QDateTime &now) {
    ServiceCard c;
    const bool hasLine = device && device->lineNo && !device->lineNo->isEmpty();
    c.title = hasLine ? QStringLiteral("专线号 ") + *device->lineNo : QStringLiteral("海外专线");
    c.remaining = fmtData(quota.quotaRemainingMb);
    c.usedRatio = quota.usedRatio();
    // Taken from the remaining share directly: 1 − 0.8 is a hair under 0.2, and exactly 20 % left
    // is not "less than 20 %".
    const double remaining = quota.quotaTotalMb > 0
                                 ? std::clamp((quota.quotaTotalMb - quota.usedMb) / quota.quotaTotalMb, 0.0, 1.0)
                                 : quota.remainingRatio();
    // Tone and warning share this one value. With 1000 MB in total and 850 used it is 0.15, which
    // gives an amber bar and the below-20 % text. Use beyond the total is clamped to 0 remaining.
    c.barTone = quotaBarTone(remaining);
    c.usage = QStringLiteral("已用 ") + fmtData(quota.usedMb) + QStringLiteral(" · 共 ") + fmtData(quota.quotaTotalMb);
    if (const auto warning = quotaWarning(remaining)) {
        c.warningShown = true;
        c.warningText = warning->text;
        c.warningTone = warning->tone;
    }
    if (device && device->maskedIp) {
        c.exitIp = connection_page::exitIpText(*device->maskedIp, {});
        // The pill depends on the address: a known label alone does not show it.
        if (!c.exitIp.isEmpty() && !networkLabel.isEmpty())
            c.pill = connection_page::networkLabel(networkLabel);
    }
    if (device && device->assignedAt)
        c.stableRun = connection_page::stableRunLabel(*device->assignedAt, now);
    return c;
}

PlanRights planRights(const Customer &customer, const std::optional<Wallet> &wallet) {
    PlanRights p;
    const QString code = customer.plan.value_or(QString());
    // Two codes stand for each plan. Price and seats depend on these flags while the name comes
    // from planDisplayName(), so a plan code known only there shows its name without a price and
    // with the general seats subtitle.
    const bool standard = code == u"app_std" || code == u"lite";
    const bool flagship = code == u"app_flagship" || code == u"pro";
    const std::optional<QString> name = planDisplayName(code);
    p.name = name.value_or(QStringLiteral("—"));
    p.named = name.has_value();
    if (standard || flagship)
        p.priceLine = standard ? QStringLiteral("¥299 / 月") : QStringLiteral("¥599 / 月");
    if (const auto end = billingEndDate(wallet))
        p.endDate = QStringLiteral("有效期至 ") + *end;
    p.seatsSubtitle = standard   ? QStringLiteral("最多 5 台")
                      : flagship ? QStringLiteral("最多 30 台")
                                 : QStringLiteral("查看和管理已登录设备");
    if (customer.depositPaidCny && *customer.depositPaidCny > Money())
        p.deposit = yuan(*customer.depositPaidCny);
    return p;
}

QList<TxnView> txnRows(const Wallet &wallet) { return readableTransactions(wallet, kMaxTxnRows); }

QString txnCountLine(const Wallet &wallet) {
    // Never beside "暂无交易记录": a list whose every row is unreadable shows no count either.
    if (txnRows(wallet).isEmpty())
        return {};
    // Counts the whole list and not the rows: with 35 transactions it says 35 while at most 20 are
    // listed.
    return QStringLiteral("近 ") + QString::number(wallet.transactions.size()) + QStringLiteral(" 笔流水");
}

View compute(const Inputs &in) {
    View v;
    // True only when a quota is there, which is what allows the quota to be dereferenced below
    // under this flag.
    const bool hasLine = in.quota && in.quota->hasDevice;
    // Empty is settled first, because sectionStateOf() is told only whether a value exists and
    // whether reading it failed.
    v.serviceState = in.quota && !hasLine ? SectionState::Empty : sectionStateOf(in.quota.has_value(), in.quotaFailed);
    v.statusLabel = label(in.status);
    v.statusTone = statusDotTone(in.status);
    if (hasLine)
        v.card = serviceCard(*in.quota, in.device, in.networkLabel, in.now);

    v.chartShown = in.history && hasLine;
    if (v.chartShown) {
        v.chartSeries = in.history->series;
        v.chartRemainingMb = in.quota->quotaRemainingMb;
    }

    v.meState = sectionStateOf(in.me.has_value(), in.meFailed);
    if (in.me) {
        // The wallet supplies only the end date, so the plan can be shown before the wallet is
        // read and gains the date on a later rebuild.
        v.plan = planRights(*in.me, in.wallet);
        v.name = in.me->name.value_or(QStringLiteral("—"));
        v.phone = in.me->phone.value_or(QStringLiteral("—"));
    }

    v.walletState = sectionStateOf(in.wallet.has_value(), in.walletFailed);
    if (in.wallet) {
        v.balanceText = in.wallet->balance.text();
        v.dueWarning = balanceDueWarning(*in.wallet, in.now).value_or(QString());
        v.txnCountLine = txnCountLine(*in.wallet);
        v.txnRows = txnRows(*in.wallet);
    }
    return v;
}

QString pendingDialog(const QString &action) {
    if (action == u"quota" || action == u"topup")
        return action;
    return {};
}

// The preset counts only while the field is blank. Otherwise 12.5 is taken as it is, 50000.01 is
// too large, and 12.505 is a number but not a plain one, so it is malformed. The text abc gives a
// well-formed 0, which topupRefusal() turns down as below the minimum.
TopupAmount topupAmount(int preset, const QString &customText) {
    const QString text = customText.trimmed();
    if (text.isEmpty())
        return {Money::yuan(preset)};
    // Digits with at most two decimals; "nan", "inf", "1e9" and signs are refused as they are.
    static const QRegularExpression plain(QStringLiteral("^[0-9]+(\\.[0-9]{1,2})?$"));
    if (plain.match(text).hasMatch()) {
        // Digits that match the pattern but that Money cannot parse are reported as too large, not
        // as malformed.
        const auto value = Money::parse(text);
        if (!value || *value > kTopupMax)
            return {Money(), true, true};
        return {*value};
    }
    // Letters read as 0 (and meet the minimum); other number forms are refused as they are.
    bool numberForm = false;
    text.toDouble(&numberForm);
    return {Money(), !numberForm};
}

QString topupButtonText(const TopupAmount &amount) {
    // The value is only a default Money here, so printing it would show an amount the user did not
    // enter.
    if (amount.tooLarge)
        return QStringLiteral("充值");
    return QStringLiteral("充值 ¥") + amount.value.text();
}

int selectedChip(const TopupAmount &amount) {
    if (!amount.wellFormed || amount.tooLarge)
        return 0;
    // Amounts are compared, not their source, so typing 500 selects the 500 chip too.
    for (const int preset : kTopupPresets)
        if (amount.value == Money::yuan(preset))
            return preset;
    return 0;
}

QString topupRefusal(const TopupAmount &amount) {
    // The order matters: malformed and too-large amounts both carry a default value, so testing
    // the minimum first would give them the wrong reason. 9.99 is refused and 10 passes.
    if (!amount.wellFormed)
        return QStringLiteral("请输入正确的金额（整数或最多两位小数）");
    if (amount.tooLarge)
        return QStringLiteral("单笔充值最多 ¥") + kTopupMax.text();
    if (amount.value < Money::yuan(10))
        return QStringLiteral("最低充值 ¥10");
    return {};
}

QString topupResultText(const Result<JsonObject> &result) {
    return msgOr(result, result.ok() ? QStringLiteral("充值申请已提交") : QStringLiteral("提交失败，请重试"));
}

Outcome packOutcome(const Result<JsonObject> &result) {
    if (result.ok())
        return Outcome::closingOnSuccess(true, msgOr(result, QStringLiteral("加购成功，流量已到账")));
    // Only this code adds an action, since topping up is the way out of it; other failures carry
    // text alone.
    if (result.code() == QStringLiteral("ERR_BALANCE")) {
        Outcome o = Outcome::say(msgOr(result, QStringLiteral("余额不足，请先充值")));
        o.action = QStringLiteral("去充值");
        return o;
    }
    return Outcome::say(msgOr(result, QStringLiteral("加购失败，请重试")));
}

// The checks follow the order of the parameters and the first failure decides. Nothing is trimmed,
// so spaces count towards the six characters.
QString passwordRefusal(const QString &oldPassword, const QString &newPassword, const QString &confirm) {
    if (oldPassword.isEmpty())
        return QStringLiteral("请输入原密码");
    if (newPassword.size() < 6)
        return QStringLiteral("新密码至少 6 位");
    if (confirm != newPassword)
        return QStringLiteral("两次输入的新密码不一致");
    return {};
}

QString passwordFailureText(const Result<JsonObject> &result) { return msgOr(result, QStringLiteral("修改失败，请重试")); }

std::optional<bool> autoRenewFrom(const Result<JsonObject> &result) {
    // Nothing returned means unknown, not off. The test also has to come before data() is
    // dereferenced.
    if (!result.ok() || !result.hasData())
        return std::nullopt;
    return readAutoRenew(*result.data());
}

QString settingFailureText(const Result<JsonObject> &result) { return msgOr(result, QStringLiteral("设置失败，请重试")); }

} // namespace tavro::account_page
