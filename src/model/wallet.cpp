/*
 * Reads the wallet and turns its raw transactions into display rows in a second step. Transactions
 * are stored unparsed, so a malformed amount does not stop the wallet from loading; it surfaces
 * only when a row is built, and the list builder drops that row.
 */
#include "model/wallet.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

Wallet Wallet::fromJson(const nlohmann::json &j)
{
    requireObject(j, "Wallet");
    Wallet w;
    const auto *b = find(j, "balance");
    // The number check is stricter than Money::fromJson, which would also accept a text such as
    // "12.50".
    const auto balance = b && b->is_number() ? Money::fromJson(*b) : std::nullopt;
    if (!balance)
        throw ModelError("balance", "number", b ? typeName(*b) : "nothing");
    w.balance = *balance;
    if (const auto *t = find(j, "transactions"); t && !t->is_null()) {
        if (!t->is_array())
            throw ModelError("transactions", "array", typeName(*t));
        for (const auto &e : *t)
            if (e.is_object())
                w.transactions.append(e);
    }
    if (const auto *b = find(j, "billing_current"); b && b->is_object()) {
        BillingCycle cycle;
        if (const auto *end = find(*b, "cycle_end"); end && end->is_string())
            cycle.cycleEnd = QString::fromStdString(end->get<std::string>());
        const auto *paid = find(*b, "paid");
        // A missing paid leaves unpaid false, so a cycle counts as unpaid only when the answer
        // says so.
        cycle.unpaid = paid && ((paid->is_boolean() && !paid->get<bool>()) || (paid->is_number() && paid->get<double>() == 0));
        const auto *amount = find(*b, "amount");
        cycle.amount = amount ? Money::fromJson(*amount).value_or(Money()) : Money();
        w.billingCurrent = cycle;
    }
    return w;
}

static QString typeLabelOf(const QString &type)
{
    // A missing type gets a generic label, while an unknown one is shown as it is.
    if (type.isEmpty())
        return QStringLiteral("交易");
    if (type == u"topup")
        return QStringLiteral("充值");
    if (type == u"order_pay")
        return QStringLiteral("订单支付");
    if (type == u"auto_deduct")
        return QStringLiteral("余额续费");
    if (type == u"refund")
        return QStringLiteral("退款");
    return type;
}

TxnView TxnView::fromMap(const nlohmann::json &txn)
{
    requireObject(txn, "TxnView");
    TxnView t;
    t.typeLabel = typeLabelOf(optText(txn, "type").value_or(QString()));
    (void)optNum(txn, "amount"); // type check
    const auto *amount = find(txn, "amount");
    // Money::fromJson gives nothing for null, which would throw below; treated as absent, it
    // becomes zero and shows as "+¥0".
    if (amount && amount->is_null())
        amount = nullptr;
    const auto money = amount ? Money::fromJson(*amount) : std::optional(Money());
    if (!money)
        throw ModelError("amount", "amount", typeName(*amount));
    t.isCredit = *money >= Money();
    // A negative amount is negated so the sign comes from the prefix alone: -1250 cents gives "-¥"
    // and "12.50".
    t.amountText = (t.isCredit ? QStringLiteral("+¥") : QStringLiteral("-¥")) + (t.isCredit ? *money : Money() - *money).text();
    t.description = optText(txn, "description").value_or(QString());
    const QString created = optText(txn, "created_at").value_or(QString());
    t.createdAt = created.size() >= 10 ? created.left(10) : created;
    return t;
}

QList<TxnView> readableTransactions(const Wallet &wallet, qsizetype limit)
{
    QList<TxnView> rows;
    for (const nlohmann::json &raw : wallet.transactions) {
        // Counts finished rows, not attempts: with a limit of 3 and an unreadable second
        // transaction, the first, third and fourth are shown.
        if (rows.size() >= limit)
            break;
        try {
            rows.append(TxnView::fromMap(raw));
        } catch (const std::exception &) {
            // An amount that is no number: the row cannot be shown truthfully.
        }
    }
    return rows;
}

bool readAutoRenew(const nlohmann::json &data)
{
    const auto *v = find(data, "auto_renew");
    if (v && v->is_boolean())
        return v->get<bool>();
    // 1 and 1.0 turn it on; 2, the text "1" and a missing key do not.
    return v && v->is_number() && v->get<double>() == 1;
}

} // namespace tavro
