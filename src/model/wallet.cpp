#include "model/wallet.h"
#include "model/json_read.h"
#include <cmath>

namespace tavro {

using namespace jsonread;

Wallet Wallet::fromJson(const nlohmann::json &j)
{
    requireObject(j, "Wallet");
    Wallet w;
    w.balance = numOr(j, "balance", 0);
    if (const auto *b = find(j, "balance"); b && b->is_number())
        w.balanceText = textForm(*b);
    if (const auto *t = find(j, "transactions"); t && !t->is_null()) {
        if (!t->is_array())
            throw ModelError("transactions", "array", typeName(*t));
        for (const auto &e : *t)
            if (e.is_object())
                w.transactions.append(e);
    }
    if (const auto *b = find(j, "billing_current"); b && b->is_object())
        w.billingCurrent = *b;
    return w;
}

static QString typeLabelOf(const QString &type)
{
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

// Integers are formatted from their exact value, so large amounts do not lose digits.
static QString amountTextOf(const nlohmann::json *amount, bool &isCredit)
{
    if (amount && amount->is_number_integer()) {
        if (amount->is_number_unsigned()) {
            isCredit = true;
            return QStringLiteral("+¥") + QString::number(amount->get<quint64>());
        }
        const qint64 v = amount->get<qint64>();
        isCredit = v >= 0;
        // Magnitude as unsigned: -INT64_MIN does not fit a signed value.
        const quint64 mag = v >= 0 ? quint64(v) : quint64(0) - quint64(v);
        return (isCredit ? QStringLiteral("+¥") : QStringLiteral("-¥")) + QString::number(mag);
    }
    const double v = amount ? amount->get<double>() : 0.0;
    isCredit = v >= 0;
    const double mag = std::fabs(v);
    const bool whole = mag == std::floor(mag);
    return (isCredit ? QStringLiteral("+¥") : QStringLiteral("-¥")) + QString::number(mag, 'f', whole ? 0 : 2);
}

TxnView TxnView::fromMap(const nlohmann::json &txn)
{
    requireObject(txn, "TxnView");
    TxnView t;
    t.typeLabel = typeLabelOf(optText(txn, "type").value_or(QString()));
    (void)optNum(txn, "amount"); // type check
    const auto *amount = find(txn, "amount");
    if (amount && amount->is_null())
        amount = nullptr;
    t.amountText = amountTextOf(amount, t.isCredit);
    t.description = optText(txn, "description").value_or(QString());
    const QString created = optText(txn, "created_at").value_or(QString());
    t.createdAt = created.size() >= 10 ? created.left(10) : created;
    return t;
}

} // namespace tavro
