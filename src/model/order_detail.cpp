/*
 * Flattens the nested order document into one struct. Each part is first resolved to an object,
 * real or empty, so the field reads after it need no checks of their own. Amounts keep their sent
 * text beside the parsed value.
 */
#include "model/order_detail.h"
#include "model/json_read.h"

namespace tavro {

using json = nlohmann::json;
using jsonread::textAt;

namespace {
// A part of the document, or an empty object when absent or of the wrong kind.
const json &objectPart(const json &doc, const char *key) {
    // Static because the function returns a reference, which must stay valid after the call;
    // otherwise the result points into doc.
    static const json empty = json::object();
    const json *p = jsonread::present(doc, key);
    return (p && p->is_object()) ? *p : empty;
}

SentAmount amountAt(const json &object, const char *key) {
    const json *v = jsonread::present(object, key);
    if (!v)
        return {};
    // The two are independent: "abc" keeps its text while money stays empty.
    return {jsonread::textForm(*v), Money::fromJson(*v)};
}
} // namespace

OrderDetail readOrderDetail(const json &doc) {
    OrderDetail d;
    const json &order = objectPart(doc, "order");
    d.orderNo = textAt(order, "order_no");
    d.status = textAt(order, "status");
    d.createdAt = textAt(order, "created_at");

    const json &summary = objectPart(doc, "summary");
    d.planLabel = textAt(summary, "plan_label");
    d.termLabel = textAt(summary, "term_label");
    d.serviceDeposit = amountAt(summary, "svc_dep");
    d.deviceDeposit = amountAt(summary, "dev_dep");
    d.totalDue = amountAt(summary, "total_due");

    // The array check matters because looping over a JSON object would visit its member values as
    // items.
    if (const json *items = jsonread::present(doc, "items"); items && items->is_array())
        for (const json &item : *items)
            d.items.push_back({textAt(item, "tier"), textAt(item, "term"), amountAt(item, "cycle_cny")});

    const json *declared = jsonread::present(doc, "pay_declared");
    d.payDeclared = declared && declared->is_boolean() && declared->get<bool>();

    // An absent part and a sent {} both come back empty, so both leave shipping unset.
    if (const json &shipping = objectPart(doc, "shipping"); !shipping.empty())
        d.shipping = OrderShipping{textAt(shipping, "name"), textAt(shipping, "phone"), textAt(shipping, "address")};
    return d;
}

} // namespace tavro
