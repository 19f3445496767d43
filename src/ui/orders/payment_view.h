#pragma once
// The balance payment's amounts, button and texts. The page only lays these out.
#include "model/money.h"
#include "model/order_detail.h"
#include <QString>
#include <optional>

namespace tavro {

namespace payment {

// The page's own amount reading: a number, or a text holding one; else 0.
Money num(const SentAmount &value);
// Software tiers are exactly "app_std" and "app_flagship"; every other tier ships a device.
bool isHardware(const QString &tier);

struct Amounts {
    Money rent;
    Money serviceDeposit;
    Money deviceDeposit;
    Money totalDue;
};
// The order's amounts; nullopt when its total due is absent or unreadable.
std::optional<Amounts> amountsOf(const OrderDetail &detail);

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
