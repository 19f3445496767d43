/*
 * Turns orders, catalogue choices and raw JSON documents into the texts, colours, cards and
 * amounts of the order screens. The JSON readers fetch keys through member(), so an absent key, a
 * null and a parent that is no object all arrive as the same nullptr. From there two readings
 * part: order_detail::sections() fills gaps with placeholders or leaves a card out, while
 * payment::amountsOf() gives no result without a readable total. On the payment side enough() is
 * the one comparison behind the button, the balance line and the refusal.
 */
#include "orders_view.h"
#include "model/json_read.h"
#include "kit/relative_time.h"
#include <cmath>

namespace tavro {

namespace {
using json = nlohmann::json;
// The value under key of an object; nullptr when absent, null, or when obj is no object.
const json *member(const json &obj, const char *key) {
    if (!obj.is_object())
        return nullptr;
    const auto it = obj.find(key);
    // The pointer leads into obj itself, so it is valid only while that document lives unchanged.
    return (it == obj.end() || it->is_null()) ? nullptr : &*it;
}
} // namespace

namespace orders_page {

bool activationShown(const std::vector<OrderCard> &orders) {
    if (orders.empty())
        return false;
    bool anyKnown = false;
    for (const OrderCard &o : orders) {
        if (o.isHardwareTier())
            return true;
        // Two orders of unknown tier leave anyKnown false and the button shown; one known tier
        // that is not hardware hides it, unless a hardware order follows.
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
    // A non-empty msg is shown for success and failure alike; the fixed texts only stand in for an
    // empty one.
    if (!msg.isEmpty())
        return msg;
    return ok ? QStringLiteral("激活成功") : QStringLiteral("激活失败，请重试");
}

} // namespace orders_page

namespace new_order {

QString planCode(Tier tier) { return tier == Tier::flagship ? QStringLiteral("app_flagship") : QStringLiteral("app_std"); }

QString termCode(Term term) {
    switch (term) {
    case Term::quarterly: return QStringLiteral("quarterly");
    case Term::annual: return QStringLiteral("annual");
    // Monthly leaves the switch for the shared return below, which also catches a value outside
    // the enum. With no default label, the compiler can still warn when a new Term is not handled.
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

QString submitMessage(bool ok, const QString &msg) {
    if (!msg.isEmpty())
        return msg;
    return ok ? QStringLiteral("已下单") : QStringLiteral("下单失败");
}

} // namespace new_order

namespace order_detail {

namespace {
// A part of the document, or an empty object when absent or of the wrong kind.
const json &objectPart(const json &doc, const char *key) {
    // Static because a reference to it is returned; an ordinary local would be gone before the
    // caller reads it.
    static const json empty = json::object();
    const json *p = member(doc, key);
    return (p && p->is_object()) ? *p : empty;
}
// Null becomes an empty string here, so the name functions below can compare codes without a null
// check of their own.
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
    // Only a present value goes through the date conversion; the dash for an absent one is
    // returned as it is.
    return value ? localDateTimeText(t) : t;
}
} // namespace

// An amount in the client's one money form; a value that is no amount as it was written.
QString num(const json *value) {
    // An absent amount is "0" and not the dash of s(), which suits the callers in sections(): they
    // put "¥" in front and so show "¥0".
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
    // A status not listed above is shown by its own code, and an absent or empty one as the dash.
    // termName() and tierName() end the same way.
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

// Builds the cards in a fixed order. Summary, amounts and payment are present even for an empty
// document; items and shipping appear only when there is something in them.
std::vector<Card> sections(const json &doc) {
    std::vector<Card> out;
    // Either reference may be the shared empty object, on which member() finds nothing, so the
    // rows below need no check for a missing part.
    const json &order = objectPart(doc, "order");
    const json &summary = objectPart(doc, "summary");

    out.push_back({QStringLiteral("summary"), QStringLiteral("订单概要"),
                   {{QStringLiteral("订单号"), s(member(order, "order_no"))},
                    {QStringLiteral("套餐"), s(member(summary, "plan_label"))},
                    {QStringLiteral("周期"), s(member(summary, "term_label"))},
                    {QStringLiteral("状态"), statusCn(member(order, "status"))},
                    {QStringLiteral("下单时间"), createdAt(member(order, "created_at"))}}});

    const json *items = member(doc, "items");
    if (items && items->is_array() && !items->empty()) {
        Card card{QStringLiteral("items"), QStringLiteral("订单明细"), {}};
        int n = 0;
        for (const json &raw : *items) {
            static const json empty = json::object();
            // An entry that is no object keeps its numbered row, read from the empty object as "—
            // · — · ¥0", so the numbering still matches positions in the array.
            const json &item = raw.is_object() ? raw : empty;
            card.rows.push_back({QStringLiteral("明细 ") + QString::number(++n),
                                 tierName(member(item, "tier")) + QStringLiteral(" · ") + termName(member(item, "term")) +
                                     QStringLiteral(" · ¥") + num(member(item, "cycle_cny"))});
        }
        out.push_back(std::move(card));
    }

    Card amounts{QStringLiteral("amounts"), QStringLiteral("金额"), {}};
    const json *devDep = member(summary, "dev_dep");
    bool parsed = false;
    // The deposit is tested through its text form, so a number and a text holding one take the
    // same path. An absent, unparsable, zero or negative value adds no row, whereas the service
    // deposit and the total always get theirs.
    const double dev = devDep ? jsonread::textForm(*devDep).toDouble(&parsed) : 0;
    if (parsed && dev > 0)
        amounts.rows.push_back({QStringLiteral("设备押金"), QStringLiteral("¥") + num(devDep)});
    amounts.rows.push_back({QStringLiteral("服务押金"), QStringLiteral("¥") + num(member(summary, "svc_dep"))});
    amounts.rows.push_back({QStringLiteral("应付合计"), QStringLiteral("¥") + num(member(summary, "total_due"))});
    out.push_back(std::move(amounts));

    // Only the JSON boolean true counts as declared; 1, "true" and an absent key read as not
    // declared. The kind is tested first because get<bool>() throws on any other kind.
    const json *declared = member(doc, "pay_declared");
    out.push_back({QStringLiteral("payment"), QStringLiteral("付款状态"),
                   {{QStringLiteral("付款申报"),
                     (declared && declared->is_boolean() && declared->get<bool>()) ? QStringLiteral("已申报") : QStringLiteral("未申报")}}});

    // Where a device is shipped to, as given with the payment.
    const json &shipping = objectPart(doc, "shipping");
    // One key of any name is enough for this card; fields it lacks show the dash.
    if (!shipping.empty())
        out.push_back({QStringLiteral("shipping"), QStringLiteral("收货信息"),
                       {{QStringLiteral("收货人"), s(member(shipping, "name"))},
                        {QStringLiteral("电话"), s(member(shipping, "phone"))},
                        {QStringLiteral("地址"), s(member(shipping, "address"))}}});
    return out;
}

QString errorText(const std::optional<QString> &code, const QString &msg) {
    // The forbidden code is tested first, so its fixed text wins even when msg is filled.
    if (code && *code == u"ERR_FORBIDDEN")
        return QStringLiteral("无权查看（非本人订单）");
    return msg.isEmpty() ? QStringLiteral("加载失败") : msg;
}

} // namespace order_detail

namespace payment {

// Unlike order_detail::num(), this yields an amount to calculate with, so an unreadable value
// turns into Money() instead of its own text. Where that difference matters, ask readable() first.
Money num(const json *value) { return value ? Money::fromJson(*value).value_or(Money()) : Money(); }

bool readable(const json *value) { return value && Money::fromJson(*value).has_value(); }

// An empty or unknown tier therefore counts as hardware, and payRefusal() then insists on a
// shipping address.
bool isHardware(const QString &tier) { return tier != u"app_std" && tier != u"app_flagship"; }

std::optional<Amounts> amountsOf(const json &doc) {
    const json *summary = member(doc, "summary");
    if (!summary || !summary->is_object())
        return std::nullopt;
    const json *total = member(*summary, "total_due");
    // Checked before num() is used, which would turn an unreadable total into a zero that an empty
    // wallet could cover.
    if (!readable(total))
        return std::nullopt;
    Amounts a;
    const json *items = member(doc, "items");
    // The rent is taken from the first item alone; without a usable one it keeps the default
    // Money().
    if (items && items->is_array() && !items->empty() && items->front().is_object())
        a.rent = num(member(items->front(), "cycle_cny"));
    a.serviceDeposit = num(member(*summary, "svc_dep"));
    a.deviceDeposit = num(member(*summary, "dev_dep"));
    a.totalDue = num(total);
    return a;
}

// An exact match suffices: a balance of 299 covers a total of 299.
bool enough(Money balance, Money totalDue) { return balance >= totalDue; }

Button button(Money balance, Money totalDue, bool paying) {
    Button b;
    const bool isEnough = enough(balance, totalDue);
    b.enabled = !paying && isEnough;
    b.busy = paying;
    // While a payment runs the text stays empty and busy is set, whatever the balance; the button
    // is disabled as well.
    if (!paying)
        b.text = isEnough ? QStringLiteral("确认支付 ¥") + totalDue.text() : QStringLiteral("余额不足");
    return b;
}

QString balanceLine(Money balance, Money totalDue) {
    if (enough(balance, totalDue))
        return QStringLiteral("余额充足，可直接支付");
    // Reached only with the balance below the total, so the difference is positive: 500 against
    // 599 leaves 99 missing.
    return QStringLiteral("余额不足，还差 ¥") + (totalDue - balance).text();
}

QString payRefusal(bool hardware, const QString &name, const QString &phone, const QString &address, Money balance,
                   Money totalDue) {
    // The address comes before the balance, so a hardware order lacking both is told about the
    // address first. Trimming makes a field of blanks count as empty, and a software order skips
    // this check.
    if (hardware && (name.trimmed().isEmpty() || phone.trimmed().isEmpty() || address.trimmed().isEmpty()))
        return QStringLiteral("请填写完整收货信息");
    if (!enough(balance, totalDue))
        return QStringLiteral("账户余额不足，请先充值");
    return {};
}

QString payMessage(bool ok, const QString &msg) {
    if (!msg.isEmpty())
        return msg;
    return ok ? QStringLiteral("支付成功") : QStringLiteral("支付失败");
}

} // namespace payment

} // namespace tavro
