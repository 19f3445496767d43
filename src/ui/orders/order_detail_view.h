#pragma once
// The order detail's cards, built from the order's detail record. The page only lays these out.
#include "model/order_detail.h"
#include <QString>
#include <optional>
#include <vector>

namespace tavro {

namespace order_detail {

QString s(const QString &text);       // the text, or "—" when empty
QString num(const SentAmount &value); // "0" when absent, an amount in the money form, else the text form
QString statusCn(const QString &status);
QString termName(const QString &term);
QString tierName(const QString &tier);

struct Row {
    QString label;
    QString value;
    bool operator==(const Row &) const = default;
};
struct Card {
    QString key; // objectName part: "summary", "items", "amounts", "payment", "shipping"
    QString title;
    std::vector<Row> rows;
    bool operator==(const Card &) const = default;
};
std::vector<Card> sections(const OrderDetail &detail);
// The load failure's text for a refused read.
QString errorText(const std::optional<QString> &code, const QString &msg);

} // namespace order_detail

} // namespace tavro
