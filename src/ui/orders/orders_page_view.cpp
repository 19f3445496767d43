/*
 * Decides what the orders list shows from the orders and status strings alone, keeping no state:
 * whether the activation button appears, the two text lines of a tile, the tone of its status chip
 * and whether payment is offered.
 */
#include "ui/orders/orders_page_view.h"
#include "ui/kit/outcome_text.h"

namespace tavro {

namespace orders_page {

bool activationShown(const std::vector<OrderCard> &orders) {
    if (orders.empty())
        return false;
    bool anyKnown = false;
    for (const OrderCard &o : orders) {
        if (o.isHardwareTier())
            return true;
        // A known tier does not settle the answer yet, because a hardware order later in the list
        // still returns true.
        anyKnown = anyKnown || o.tierKnown();
    }
    return !anyKnown;
}

QString tileTitle(const OrderCard &order) { return order.planName + QStringLiteral("  ·  ") + order.termLabel; }

QString tileSubtitle(const OrderCard &order) { return QStringLiteral("订单号：") + order.orderNo; }

Tone chipTone(const QString &status) {
    if (status == u"pending")
        return Tone::Warning; // waits for the customer
    if (status == u"paid")
        return Tone::Info;
    if (status == u"shipped")
        return Tone::Accent;
    if (status == u"received")
        return Tone::Highlight;
    if (status == u"activated")
        return Tone::Success; // in service: the connected teal
    return Tone::Neutral;
}

bool payShown(const QString &status) { return status == u"pending"; }

QString activateMessage(bool ok, const QString &msg) {
    return outcomeText(ok, msg, QStringLiteral("激活成功"), QStringLiteral("激活失败，请重试"));
}

} // namespace orders_page

} // namespace tavro
