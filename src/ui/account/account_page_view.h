#pragma once
// The account screen's decisions and texts: data and money formats, the service status card, the
// plan rights, the wallet with its balance-due warning and transaction rows (all of them in one
// compute(Inputs) -> View), the pending actions, and the rules of its dialogs (top-up amount, quota
// packs, password change, auto-renew). The pages only lay these out.
#include "api/api_result.h"
#include "model/customer.h"
#include "model/device.h"
#include "model/quota.h"
#include "model/quota_history.h"
#include "model/wallet.h"
#include "service/tunnel/connection_service.h"
#include "ui/kit/outcome.h"
#include "ui/kit/section_state.h"
#include "ui/kit/tone.h"
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>

namespace tavro::account_page {

// ---- formats
// Megabytes: below 1024 a whole number of MB, else GB with no decimal when whole, one otherwise.
QString fmtData(double mb);
// "¥299", "¥12.50": the client's one money form.
QString yuan(Money amount);
// "cycle_end" of the current billing cycle: its first 10 characters, a shorter text unchanged,
// nothing when it is not a non-empty text.
std::optional<QString> billingEndDate(const std::optional<Wallet> &wallet);
// The balance-due warning's text, or nothing unless all six conditions hold.
std::optional<QString> balanceDueWarning(const Wallet &wallet, const QDateTime &now);

// ---- service status card
Tone statusDotTone(ConnStatus status);
Tone quotaBarTone(double remainingRatio);
struct QuotaWarning {
    QString text;
    Tone tone;
};
// Below 20 % remaining: amber "流量剩余不足 20%", below 5 % red "流量即将耗尽"; else nothing.
std::optional<QuotaWarning> quotaWarning(double remainingRatio);

struct ServiceCard {
    QString title;      // "专线号 LA-0001" or "海外专线"
    QString remaining;  // fmtData of the remaining megabytes
    double usedRatio = 0;
    Tone barTone = Tone::Success;
    QString usage;      // "已用 … · 共 …"
    bool warningShown = false;
    QString warningText;
    Tone warningTone = Tone::Warning;
    QString exitIp;     // "" hides the exit row
    QString pill;       // "" hides the residential pill
    QString stableRun;  // "" hides the stable-run row
    bool operator==(const ServiceCard &) const = default;
};
ServiceCard serviceCard(const Quota &quota, const std::optional<DeviceInfo> &device, const QString &networkLabel,
                        const QDateTime &now);

// ---- plan rights
struct PlanRights {
    QString name;       // "标准版", "旗舰版" or "—"
    QString priceLine;  // "" when the plan is unknown
    QString endDate;    // "有效期至 …" or ""
    QString seatsSubtitle;
    QString deposit;    // "" hides the deposit row
    bool named = false; // false: "—" shows as a muted value, not as a plan's title
    bool operator==(const PlanRights &) const = default;
};
PlanRights planRights(const Customer &customer, const std::optional<Wallet> &wallet);

// ---- wallet
constexpr int kMaxTxnRows = 20;
// The display rows of the first 20 transactions (a transaction that cannot be read is left out).
QList<TxnView> txnRows(const Wallet &wallet);
// "近 N 笔流水" over the whole list; "" when no row of it can be shown.
QString txnCountLine(const Wallet &wallet);

// ---- the screen as a whole
// Everything the screen watches, as of one rebuild. A section's value is there once read; its
// failure counts only while there is no value.
struct Inputs {
    std::optional<Quota> quota;
    bool quotaFailed = false;
    std::optional<Customer> me;
    bool meFailed = false;
    std::optional<Wallet> wallet;
    bool walletFailed = false;
    std::optional<QuotaHistory> history;
    std::optional<DeviceInfo> device;
    QString networkLabel; // of the exit identity; "" when there is none
    ConnStatus status = ConnStatus::disconnected;
    QDateTime now;
};

// What the screen shows for those inputs (the service card is Empty while there is no line yet);
// a section's texts are filled only when it is loaded.
struct View {
    SectionState serviceState = SectionState::Loading;
    ServiceCard card;
    QString statusLabel;
    Tone statusTone = Tone::Muted;
    bool chartShown = false;
    QList<TrafficDay> chartSeries;
    double chartRemainingMb = 0;
    SectionState meState = SectionState::Loading;
    PlanRights plan;
    QString name;
    QString phone;
    SectionState walletState = SectionState::Loading;
    QString balanceText;
    QString dueWarning;
    QString txnCountLine;
    QList<TxnView> txnRows;
};
View compute(const Inputs &in);

// ---- pending account actions: which dialog a value opens ("" for none).
QString pendingDialog(const QString &action);

// ---- top-up dialog
inline const QList<int> kTopupPresets{100, 500, 1000, 2000};
constexpr int kTopupInitialPreset = 500;
// The most one top-up request may ask for.
constexpr Money kTopupMax = Money::yuan(50000);
struct TopupAmount {
    Money value;
    // false: the field holds something that is not a plain decimal with at most two decimals.
    bool wellFormed = true;
    bool tooLarge = false; // above kTopupMax (value is then not meaningful)
};
// The custom field when it is not empty after trimming, else the chosen preset.
TopupAmount topupAmount(int preset, const QString &customText);
// "充值 ¥" + exactly the amount that is sent; "充值" alone when it is too large to send.
QString topupButtonText(const TopupAmount &amount);
// The preset whose value the amount is (its chip shows as selected), or 0 for none.
int selectedChip(const TopupAmount &amount);
// Why the amount cannot be submitted ("" when it can).
QString topupRefusal(const TopupAmount &amount);
QString topupResultText(const Result<JsonObject> &result);

// ---- quota pack dialog
struct QuotaPack {
    QString code;
    QString label;
    int price;
};
inline const QList<QuotaPack> kQuotaPacks{{QStringLiteral("100g"), QStringLiteral("100G 流量包"), 58},
                                          {QStringLiteral("300g"), QStringLiteral("300G 流量包"), 165},
                                          {QStringLiteral("500g"), QStringLiteral("500G 流量包"), 261}};
// Bought (ok): the dialog closes and quota, wallet and history are fetched again. Too low a
// balance: the snack bar carries "去充值" and stays until acted on.
Outcome packOutcome(const Result<JsonObject> &result);

// ---- change password dialog: the first failing check's text, "" when all pass.
QString passwordRefusal(const QString &oldPassword, const QString &newPassword, const QString &confirm);
QString passwordFailureText(const Result<JsonObject> &result);

// ---- auto-renew: a boolean as it is, anything else whether it equals the number 1.
std::optional<bool> autoRenewFrom(const Result<JsonObject> &result);
QString settingFailureText(const Result<JsonObject> &result);

} // namespace tavro::account_page
