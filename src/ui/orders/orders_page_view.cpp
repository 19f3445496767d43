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
        anyKnown = anyKnown || o.tierKnown();
    }
    return !anyKnown;
}

QString tileTitle(const OrderCard &order) { return order.planName + QStringLiteral("  ·  ") + order.termLabel; }

QString tileSubtitle(const OrderCard &order) { return QStringLiteral("订单号：") + order.orderNo; }

QColor chipColour(const QString &status) {
    if (status == u"pending")
        return QColor(0xFF, 0xB3, 0x00); // waits for the customer: amber
    if (status == u"paid")
        return QColor(0x44, 0x8A, 0xFF);
    if (status == u"shipped")
        return QColor(0x8C, 0x9E, 0xFF);
    if (status == u"received")
        return QColor(0xB3, 0x88, 0xFF);
    if (status == u"activated")
        return QColor(0x00, 0xE5, 0xC7); // in service: the connected teal
    return QColor(0x8A, 0x93, 0xA3);
}

bool payShown(const QString &status) { return status == u"pending"; }

QString activateMessage(bool ok, const QString &msg) {
    return outcomeText(ok, msg, QStringLiteral("激活成功"), QStringLiteral("激活失败，请重试"));
}

} // namespace orders_page

} // namespace tavro
