#pragma once
// The order detail's cards, read from the detail document. The page only lays these out.
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tavro {

namespace order_detail {

// The order detail document's parts; a part of the wrong kind counts as empty.
using json = nlohmann::json;

QString s(const json *value);   // text form, or "—" when absent or empty
QString num(const json *value); // "0" when absent, an amount in the money form, else the text form
QString statusCn(const json *status);
QString termName(const json *term);
QString tierName(const json *tier);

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
std::vector<Card> sections(const json &document);
// The load failure's text for a refused read.
QString errorText(const std::optional<QString> &code, const QString &msg);

} // namespace order_detail

} // namespace tavro
