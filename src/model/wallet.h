#pragma once
// The wallet: balance, the raw transactions, the current billing cycle; and the display form of
// one transaction.
#include "model/money.h"
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct Wallet {
    // Required: a wallet without its balance is no wallet (showing ¥0 would be untrue).
    Money balance;
    // The object elements of `transactions`, in order, as sent.
    QList<nlohmann::json> transactions;
    // `billing_current` when it is an object.
    std::optional<nlohmann::json> billingCurrent;

    // Throws ModelError when `balance` is missing or no number.
    static Wallet fromJson(const nlohmann::json &j);
};

struct TxnView {
    QString typeLabel;
    QString amountText; // "+¥30", "-¥12.50", "+¥0"
    bool isCredit = true;
    QString description;
    QString createdAt; // the date part (first 10 characters) of `created_at`

    // Throws ModelError when `amount` is present and not a number (or beyond any real amount).
    static TxnView fromMap(const nlohmann::json &txn);
};

} // namespace tavro
