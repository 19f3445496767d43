#pragma once
// The wallet: balance, the raw transactions, the current billing cycle; the display form of one
// transaction; and the auto-renew setting.
#include "model/money.h"
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

// The current billing cycle, read leniently.
struct BillingCycle {
    std::optional<QString> cycleEnd; // `cycle_end` when it is a text
    // `paid` is the number 0 or false; a text, even "0", is not.
    bool unpaid = false;
    Money amount; // a number or a numeric text; anything else 0
};

struct Wallet {
    // Required: a wallet without its balance is no wallet (showing ¥0 would be untrue).
    Money balance;
    // The object elements of `transactions`, in order, as sent.
    QList<nlohmann::json> transactions;
    // `billing_current` when it is an object.
    std::optional<BillingCycle> billingCurrent;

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

// The display forms of the first `limit` transactions that can be read, in order; one whose amount
// is no number is left out.
QList<TxnView> readableTransactions(const Wallet &wallet, qsizetype limit);

// The answer's `auto_renew`: a boolean as it is, anything else whether it equals the number 1.
bool readAutoRenew(const nlohmann::json &data);

} // namespace tavro
