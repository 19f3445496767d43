#pragma once
// The wallet: balance in yuan, the raw transactions, the current billing cycle; and the display
// form of one transaction.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct Wallet {
    double balance = 0;
    // The balance as the backend wrote the number: integers as integers, reals in their shortest
    // form (300.0 stays "300.0"); "0" when missing.
    QString balanceText = QString(QLatin1Char('0'));
    // The object elements of `transactions`, in order, as sent.
    QList<nlohmann::json> transactions;
    // `billing_current` when it is an object.
    std::optional<nlohmann::json> billingCurrent;

    static Wallet fromJson(const nlohmann::json &j);
};

struct TxnView {
    QString typeLabel;
    QString amountText; // "+¥30", "-¥12.50", "+¥0"
    bool isCredit = true;
    QString description;
    QString createdAt; // the date part (first 10 characters) of `created_at`

    // Throws ModelError when `amount` is present and not a number.
    static TxnView fromMap(const nlohmann::json &txn);
};

} // namespace tavro
