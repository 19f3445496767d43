#pragma once
// One order's detail document as the backend sends it (order, items, summary, payment and shipping
// parts), read leniently: a part of the wrong kind counts as empty, and every value keeps its text
// form, since the detail page shows what was sent.
#include "model/money.h"
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tavro {

// A value that should be an amount, as sent.
struct SentAmount {
    std::optional<QString> text; // its text form; nullopt when absent or null
    std::optional<Money> money;  // what it reads as, when it is a number or a text holding one
};

struct OrderDetailItem {
    QString tier; // text forms; "" when absent
    QString term;
    SentAmount cycle; // cycle_cny
};

struct OrderShipping {
    QString name;
    QString phone;
    QString address;
};

struct OrderDetail {
    // From "order".
    QString orderNo; // text forms; "" when absent
    QString status;
    QString createdAt;
    // From "summary".
    QString planLabel;
    QString termLabel;
    SentAmount serviceDeposit; // svc_dep
    SentAmount deviceDeposit;  // dev_dep
    SentAmount totalDue;
    // Every element of "items" in the order sent; one that is no object reads as all absent.
    std::vector<OrderDetailItem> items;
    bool payDeclared = false; // exactly the boolean true
    // Set when "shipping" is an object with any member.
    std::optional<OrderShipping> shipping;
};

// Never throws: a document that is no object reads as an order with nothing in it.
OrderDetail readOrderDetail(const nlohmann::json &data);

} // namespace tavro
