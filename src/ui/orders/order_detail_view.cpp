#include "ui/orders/order_detail_view.h"
#include "model/json_read.h"
#include "ui/kit/relative_time.h"
#include "model/money.h"

namespace tavro {

namespace order_detail {

namespace {
// A part of the document, or an empty object when absent or of the wrong kind.
const json &objectPart(const json &doc, const char *key) {
    static const json empty = json::object();
    const json *p = jsonread::present(doc, key);
    return (p && p->is_object()) ? *p : empty;
}
QString text(const json *value) { return value ? jsonread::textForm(*value) : QString(); }
} // namespace

QString s(const json *value) {
    const QString t = text(value);
    return t.isEmpty() ? QStringLiteral("—") : t;
}

namespace {
// The order's time as a local date and time like the rest of the app; "—" when absent.
QString createdAt(const json *value) {
    const QString t = s(value);
    return value ? localDateTimeText(t) : t;
}
} // namespace

// An amount in the client's one money form; a value that is no amount as it was written.
QString num(const json *value) {
    if (!value)
        return QStringLiteral("0");
    const auto money = Money::fromJson(*value);
    return money ? money->text() : jsonread::textForm(*value);
}

QString statusCn(const json *status) {
    const QString t = text(status);
    if (t == u"pending") return QStringLiteral("待付款");
    if (t == u"paid") return QStringLiteral("已付款·备货中");
    if (t == u"shipped") return QStringLiteral("已发货·待收货");
    if (t == u"received") return QStringLiteral("订单完成");
    if (t == u"activated") return QStringLiteral("服务使用中");
    if (t == u"cancelled") return QStringLiteral("已作废");
    return s(status);
}

QString termName(const json *term) {
    const QString t = text(term);
    if (t == u"monthly") return QStringLiteral("月付");
    if (t == u"quarterly") return QStringLiteral("季付");
    if (t == u"annual") return QStringLiteral("年付");
    return s(term);
}

QString tierName(const json *tier) {
    const QString t = text(tier);
    if (t == u"app_std" || t == u"lite") return QStringLiteral("标准版");
    if (t == u"app_flagship" || t == u"pro") return QStringLiteral("旗舰版");
    return s(tier);
}

std::vector<Card> sections(const json &doc) {
    std::vector<Card> out;
    const json &order = objectPart(doc, "order");
    const json &summary = objectPart(doc, "summary");

    out.push_back({QStringLiteral("summary"), QStringLiteral("订单概要"),
                   {{QStringLiteral("订单号"), s(jsonread::present(order, "order_no"))},
                    {QStringLiteral("套餐"), s(jsonread::present(summary, "plan_label"))},
                    {QStringLiteral("周期"), s(jsonread::present(summary, "term_label"))},
                    {QStringLiteral("状态"), statusCn(jsonread::present(order, "status"))},
                    {QStringLiteral("下单时间"), createdAt(jsonread::present(order, "created_at"))}}});

    const json *items = jsonread::present(doc, "items");
    if (items && items->is_array() && !items->empty()) {
        Card card{QStringLiteral("items"), QStringLiteral("订单明细"), {}};
        int n = 0;
        for (const json &raw : *items) {
            static const json empty = json::object();
            const json &item = raw.is_object() ? raw : empty;
            card.rows.push_back({QStringLiteral("明细 ") + QString::number(++n),
                                 tierName(jsonread::present(item, "tier")) + QStringLiteral(" · ") + termName(jsonread::present(item, "term")) +
                                     QStringLiteral(" · ¥") + num(jsonread::present(item, "cycle_cny"))});
        }
        out.push_back(std::move(card));
    }

    Card amounts{QStringLiteral("amounts"), QStringLiteral("金额"), {}};
    const json *devDep = jsonread::present(summary, "dev_dep");
    bool parsed = false;
    const double dev = devDep ? jsonread::textForm(*devDep).toDouble(&parsed) : 0;
    if (parsed && dev > 0)
        amounts.rows.push_back({QStringLiteral("设备押金"), QStringLiteral("¥") + num(devDep)});
    amounts.rows.push_back({QStringLiteral("服务押金"), QStringLiteral("¥") + num(jsonread::present(summary, "svc_dep"))});
    amounts.rows.push_back({QStringLiteral("应付合计"), QStringLiteral("¥") + num(jsonread::present(summary, "total_due"))});
    out.push_back(std::move(amounts));

    const json *declared = jsonread::present(doc, "pay_declared");
    out.push_back({QStringLiteral("payment"), QStringLiteral("付款状态"),
                   {{QStringLiteral("付款申报"),
                     (declared && declared->is_boolean() && declared->get<bool>()) ? QStringLiteral("已申报") : QStringLiteral("未申报")}}});

    // Where a device is shipped to, as given with the payment.
    const json &shipping = objectPart(doc, "shipping");
    if (!shipping.empty())
        out.push_back({QStringLiteral("shipping"), QStringLiteral("收货信息"),
                       {{QStringLiteral("收货人"), s(jsonread::present(shipping, "name"))},
                        {QStringLiteral("电话"), s(jsonread::present(shipping, "phone"))},
                        {QStringLiteral("地址"), s(jsonread::present(shipping, "address"))}}});
    return out;
}

QString errorText(const std::optional<QString> &code, const QString &msg) {
    if (code && *code == u"ERR_FORBIDDEN")
        return QStringLiteral("无权查看（非本人订单）");
    return msg.isEmpty() ? QStringLiteral("加载失败") : msg;
}

} // namespace order_detail

} // namespace tavro
