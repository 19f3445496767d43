/*
 * Builds the cards of an order's detail from its record, translating status, tier and term codes
 * into Chinese and filling gaps with a placeholder. `sections` does the assembly and the small
 * text helpers supply its values. Summary, amounts and payment cards are always present; items and
 * shipping appear only when the record has them.
 */
#include "ui/orders/order_detail_view.h"
#include "ui/kit/relative_time.h"

namespace tavro {

namespace order_detail {

QString s(const QString &text) { return text.isEmpty() ? QStringLiteral("—") : text; }

namespace {
// The order's time as a local date and time like the rest of the app; "—" when absent.
QString createdAt(const QString &text) { return text.isEmpty() ? s(text) : localDateTimeText(text); }
} // namespace

// An amount in the client's one money form; a value that is no amount as it was written.
QString num(const SentAmount &value) {
    // An absent amount reads "0", so after the caller's prefix the row shows "¥0". Text that is
    // present but did not parse as money is shown unchanged.
    if (!value.text)
        return QStringLiteral("0");
    return value.money ? value.money->text() : *value.text;
}

QString statusCn(const QString &t) {
    if (t == u"pending") return QStringLiteral("待付款");
    if (t == u"paid") return QStringLiteral("已付款·备货中");
    if (t == u"shipped") return QStringLiteral("已发货·待收货");
    if (t == u"received") return QStringLiteral("订单完成");
    if (t == u"activated") return QStringLiteral("服务使用中");
    if (t == u"cancelled") return QStringLiteral("已作废");
    // An unknown status is shown as its raw code rather than hidden, and an empty one as "—". The
    // term and tier names below follow the same rule.
    return s(t);
}

QString termName(const QString &t) {
    if (t == u"monthly") return QStringLiteral("月付");
    if (t == u"quarterly") return QStringLiteral("季付");
    if (t == u"annual") return QStringLiteral("年付");
    return s(t);
}

QString tierName(const QString &t) {
    // Two codes share each name: "app_std" and "lite" both read 标准版.
    if (t == u"app_std" || t == u"lite") return QStringLiteral("标准版");
    if (t == u"app_flagship" || t == u"pro") return QStringLiteral("旗舰版");
    return s(t);
}

std::vector<Card> sections(const OrderDetail &d) {
    std::vector<Card> out;
    out.push_back({QStringLiteral("summary"), QStringLiteral("订单概要"),
                   {{QStringLiteral("订单号"), s(d.orderNo)},
                    {QStringLiteral("套餐"), s(d.planLabel)},
                    {QStringLiteral("周期"), s(d.termLabel)},
                    {QStringLiteral("状态"), statusCn(d.status)},
                    {QStringLiteral("下单时间"), createdAt(d.createdAt)}}});

    if (!d.items.empty()) {
        Card card{QStringLiteral("items"), QStringLiteral("订单明细"), {}};
        // Rows are numbered from 1. An "app_std", "monthly" item without an amount becomes "明细 1"
        // with "标准版 · 月付 · ¥0".
        int n = 0;
        for (const OrderDetailItem &item : d.items)
            card.rows.push_back({QStringLiteral("明细 ") + QString::number(++n),
                                 tierName(item.tier) + QStringLiteral(" · ") + termName(item.term) + QStringLiteral(" · ¥") +
                                     num(item.cycle)});
        out.push_back(std::move(card));
    }

    Card amounts{QStringLiteral("amounts"), QStringLiteral("金额"), {}};
    bool parsed = false;
    const double dev = d.deviceDeposit.text ? d.deviceDeposit.text->toDouble(&parsed) : 0;
    // The device deposit row needs a number above zero: "200" shows it, while "0", an absent value
    // or unparsable text leaves it out. The service deposit and the total have no such condition
    // and are always listed.
    if (parsed && dev > 0)
        amounts.rows.push_back({QStringLiteral("设备押金"), QStringLiteral("¥") + num(d.deviceDeposit)});
    amounts.rows.push_back({QStringLiteral("服务押金"), QStringLiteral("¥") + num(d.serviceDeposit)});
    amounts.rows.push_back({QStringLiteral("应付合计"), QStringLiteral("¥") + num(d.totalDue)});
    out.push_back(std::move(amounts));

    out.push_back({QStringLiteral("payment"), QStringLiteral("付款状态"),
                   {{QStringLiteral("付款申报"), d.payDeclared ? QStringLiteral("已申报") : QStringLiteral("未申报")}}});

    // Where a device is shipped to, as given with the payment.
    if (d.shipping)
        out.push_back({QStringLiteral("shipping"), QStringLiteral("收货信息"),
                       {{QStringLiteral("收货人"), s(d.shipping->name)},
                        {QStringLiteral("电话"), s(d.shipping->phone)},
                        {QStringLiteral("地址"), s(d.shipping->address)}}});
    return out;
}

QString errorText(const std::optional<QString> &code, const QString &msg) {
    // The code is tested before the message, so a forbidden order gets this fixed text even when
    // the backend sent its own.
    if (code && *code == u"ERR_FORBIDDEN")
        return QStringLiteral("无权查看（非本人订单）");
    return msg.isEmpty() ? QStringLiteral("加载失败") : msg;
}

} // namespace order_detail

} // namespace tavro
