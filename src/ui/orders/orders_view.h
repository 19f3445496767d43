#pragma once
// The orders screens' decisions and texts: the list's tiles, chips and activation button, the new
// order catalogue, the order detail's cards, and the balance payment's amounts and button. The
// pages only lay these out.
#include "model/order.h"
#include "model/money.h"
#include <QColor>
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tavro {

namespace orders_page {

// What a screen says when a request got no answer at all.
inline const QString kNoAnswerText = QStringLiteral("网络连接失败，请检查网络后重试");

inline const QString kEmptyText = QStringLiteral("暂无订单 · 点击右上角购物车图标立即开通您的海外线路");

// Shown when the list is not empty and holds a hardware order, or no order with a known tier.
bool activationShown(const std::vector<OrderCard> &orders);
QString tileTitle(const OrderCard &order);    // "planName  ·  termLabel"
QString tileSubtitle(const OrderCard &order); // "订单号：…"
QColor chipColour(const QString &status);
bool payShown(const QString &status); // only exactly "pending"
// The snack bar after an activation answer.
QString activateMessage(bool ok, const QString &msg);

} // namespace orders_page

namespace new_order {

enum class Tier { std, flagship };
enum class Term { monthly, quarterly, annual };

QString planCode(Tier tier);   // "app_std" / "app_flagship"
QString termCode(Term term);   // "monthly" / "quarterly" / "annual"
QString termLabel(Term term);  // "月付" / "季付" / "年付"
QString priceLine(Tier tier);  // "¥299 / 月" / "¥599 / 月"
QString tileLabel(Tier tier);  // "标准档" / "旗舰档"
QString tileDevices(Tier tier);
QStringList features(Tier tier);
QString submitMessage(bool ok, const QString &msg);

} // namespace new_order

namespace order_detail {

// The order detail document's parts; a part of the wrong kind counts as empty.
using json = nlohmann::json;

QString s(const json *value);   // text form, or "—" when absent or empty
QString num(const json *value); // "0" when absent, an amount in the money form, else the text form
QString statusCn(const json *status);
QString termName(const json *term);
QString tierName(const json *tier);

struct Row {
    QString label;
    QString value;
    bool operator==(const Row &) const = default;
};
struct Card {
    QString key; // objectName part: "summary", "items", "amounts", "payment", "shipping"
    QString title;
    std::vector<Row> rows;
    bool operator==(const Card &) const = default;
};
std::vector<Card> sections(const json &document);
// The load failure's text for a refused read.
QString errorText(const std::optional<QString> &code, const QString &msg);

} // namespace order_detail

namespace payment {

using json = nlohmann::json;

// The page's own amount reading: a number, or a text holding one; else 0.
Money num(const json *value);
// Whether the value can be read as an amount (a number, or a text holding one).
bool readable(const json *value);
// Software tiers are exactly "app_std" and "app_flagship"; every other tier ships a device.
bool isHardware(const QString &tier);

struct Amounts {
    Money rent;
    Money serviceDeposit;
    Money deviceDeposit;
    Money totalDue;
};
// Reads the detail document; nullopt when its total due is absent or unreadable.
std::optional<Amounts> amountsOf(const json &document);

inline const QString kOrderLoadFailed = QStringLiteral("加载订单失败，请重试");
inline const QString kWalletLoadFailed = QStringLiteral("加载余额失败，请重试");

bool enough(Money balance, Money totalDue);

// The main button for the loaded page.
struct Button {
    bool enabled = false;
    bool busy = false; // a progress indicator instead of the text
    QString text;
    bool operator==(const Button &) const = default;
};
Button button(Money balance, Money totalDue, bool paying);
QString balanceLine(Money balance, Money totalDue); // "余额充足，可直接支付" / "余额不足，还差 ¥…"

// What a tap on the main button may do before any request: a text to show and stop, or "" to pay.
QString payRefusal(bool hardware, const QString &name, const QString &phone, const QString &address, Money balance,
                   Money totalDue);
QString payMessage(bool ok, const QString &msg);

} // namespace payment

} // namespace tavro
