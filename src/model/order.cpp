/*
 * Reads one order from JSON and maps its status to a display label only on request, so the status
 * field itself stays unlabelled.
 */
#include "model/order.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

OrderCard OrderCard::fromJson(const nlohmann::json &j)
{
    requireObject(j, "OrderCard");
    OrderCard o;
    o.orderNo = stringOr(j, "order_no");
    o.planName = stringOr(j, "plan_name");
    o.termLabel = stringOr(j, "term_label");
    o.status = stringOr(j, "status");
    o.tier = stringOr(j, "tier");
    return o;
}

QString OrderCard::statusLabel() const
{
    if (status == u"pending")
        return QStringLiteral("待付款");
    if (status == u"paid")
        return QStringLiteral("已付款");
    if (status == u"shipped")
        return QStringLiteral("已发货");
    if (status == u"received")
        return QStringLiteral("已收货");
    if (status == u"activated")
        return QStringLiteral("已激活");
    // An unknown status is returned unchanged; an empty one therefore gives an empty label.
    return status;
}

} // namespace tavro
