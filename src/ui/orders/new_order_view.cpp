/*
 * Maps the tier and term choices to the codes sent with an order and to the catalogue texts shown
 * for them. Prices are monthly figures that depend on the tier alone, so changing the term leaves
 * them as they are.
 */
#include "ui/orders/new_order_view.h"
#include "ui/kit/outcome_text.h"

namespace tavro {

namespace new_order {

QString planCode(Tier tier) { return tier == Tier::flagship ? QStringLiteral("app_flagship") : QStringLiteral("app_std"); }

// With no default label, a compiler can warn when a new Term is left out; the final return still
// gives every path a value.
QString termCode(Term term) {
    switch (term) {
    case Term::quarterly: return QStringLiteral("quarterly");
    case Term::annual: return QStringLiteral("annual");
    case Term::monthly: break;
    }
    return QStringLiteral("monthly");
}

QString termLabel(Term term) {
    switch (term) {
    case Term::quarterly: return QStringLiteral("季付");
    case Term::annual: return QStringLiteral("年付");
    case Term::monthly: break;
    }
    return QStringLiteral("月付");
}

QString priceLine(Tier tier) { return tier == Tier::flagship ? QStringLiteral("¥599 / 月") : QStringLiteral("¥299 / 月"); }

QString tileLabel(Tier tier) { return tier == Tier::flagship ? QStringLiteral("旗舰档") : QStringLiteral("标准档"); }

QString tileDevices(Tier tier) {
    return tier == Tier::flagship ? QStringLiteral("30 台设备同时在线") : QStringLiteral("5 台设备同时在线");
}

QStringList features(Tier tier) {
    if (tier == Tier::flagship)
        return {QStringLiteral("每月 300G 高速大流量（用超支持灵活加购）"), QStringLiteral("支持 30 台设备共用纯净线路，满足规模化团队"),
                QStringLiteral("纯净海外本地网络（真实住宅IP），业务全程加密"), QStringLiteral("零硬件成本，下单即刻开通")};
    return {QStringLiteral("每月 100G 高速流量（用超支持灵活加购）"), QStringLiteral("支持 5 台设备共用纯净线路，完美适配团队协作"),
            QStringLiteral("纯净海外本地网络（真实住宅IP），业务全程加密"), QStringLiteral("零硬件成本，下单即刻开通，无需等待收货")};
}

// Passed by address to order_request::outcome, so its signature must stay as it is. The last two
// texts are this page's own wording for success and failure.
QString submitMessage(bool ok, const QString &msg) {
    return outcomeText(ok, msg, QStringLiteral("已下单"), QStringLiteral("下单失败"));
}

} // namespace new_order

} // namespace tavro
