/*
 * Works out what the balance payment page shows and allows, from an order detail already read and
 * a wallet balance. The page model calls amountsOf() first and stops with an error when it yields
 * nothing; the total then goes with the balance into button(), balanceLine() and payRefusal(),
 * which share enough() as their one comparison. No state is kept here.
 */
#include "ui/orders/payment_view.h"
#include "ui/kit/outcome_text.h"

namespace tavro {

namespace payment {

Money num(const SentAmount &value) { return value.money.value_or(Money()); }

bool isHardware(const QString &tier) { return tier != u"app_std" && tier != u"app_flagship"; }

std::optional<Amounts> amountsOf(const OrderDetail &d) {
    // Only the total is required. The other amounts fall back to Money() through num(), and the
    // page model gives a deposit of that value no row.
    if (!d.totalDue.money)
        return std::nullopt;
    Amounts a;
    if (!d.items.empty())
        a.rent = num(d.items.front().cycle);
    a.serviceDeposit = num(d.serviceDeposit);
    a.deviceDeposit = num(d.deviceDeposit);
    a.totalDue = *d.totalDue.money;
    return a;
}

bool enough(Money balance, Money totalDue) { return balance >= totalDue; }

Button button(Money balance, Money totalDue, bool paying) {
    Button b;
    const bool isEnough = enough(balance, totalDue);
    b.enabled = !paying && isEnough;
    b.busy = paying;
    if (!paying)
        b.text = isEnough ? QStringLiteral("确认支付 ¥") + totalDue.text() : QStringLiteral("余额不足");
    return b;
}

QString balanceLine(Money balance, Money totalDue) {
    if (enough(balance, totalDue))
        return QStringLiteral("余额充足，可直接支付");
    return QStringLiteral("余额不足，还差 ¥") + (totalDue - balance).text();
}

QString payRefusal(bool hardware, const QString &name, const QString &phone, const QString &address, Money balance,
                   Money totalDue) {
    if (hardware && (name.trimmed().isEmpty() || phone.trimmed().isEmpty() || address.trimmed().isEmpty()))
        return QStringLiteral("请填写完整收货信息");
    if (!enough(balance, totalDue))
        return QStringLiteral("账户余额不足，请先充值");
    return {};
}

QString payMessage(bool ok, const QString &msg) {
    return outcomeText(ok, msg, QStringLiteral("支付成功"), QStringLiteral("支付失败"));
}

} // namespace payment

} // namespace tavro
