#pragma once
// The identity verification screen's rules and texts: the business paths and start-up items, the
// country list and its search, the document checklist, the entity type, the submit checks, the
// local file checks and the messages for upload and submission answers. The page only lays these out.
#include <QString>
#include <QStringList>
#include <nlohmann/json.hpp>
#include <optional>
#include <vector>

namespace tavro::kyc_page {

// One choice row: a business path ("A".."F") or a start-up item ("F1".."F5").
struct Opt {
    QString code;
    QString title;
    QString subtitle;
    QString docs; // empty for path F
};
const std::vector<Opt> &paths();
const std::vector<Opt> &startupItems();
const Opt *pathByCode(const QString &code);
const Opt *itemByCode(const QString &code);

// A country or region of registration.
struct Country {
    QString code; // ISO 3166-1 alpha-2, or "OTHER"
    QString zh;
    QString en;
};
// 86 entries ordered by English name, then "OTHER".
const std::vector<Country> &countries();
const Country *countryByCode(const QString &code);
// The picker's row text and the chosen-country box: Chinese name, two spaces, English name.
QString countryLine(const Country &c);
// Entries whose Chinese name, English name or code contains the trimmed, lower-cased query, in list order.
std::vector<Country> searchCountries(const QString &query);

// What the customer has chosen so far.
struct Choices {
    bool individual = false;
    std::optional<QString> country;
    QString path = QStringLiteral("A");
    QStringList fItems; // in ticking order
    bool pledged = false;
};

QString entityDocText(bool individual, const std::optional<QString> &country); // "" when none applies
// The entity line, then path F's ticked items in the fixed order F1..F5 or the path's documents.
QStringList docChecklist(const Choices &c);
// "1D" for a freelancer; else "1A" (CN), "1B" (HK), "1C" (any other country).
QString mapEntityType(bool individual, const std::optional<QString> &country);
// The first check the submission fails, as the message to show; "" when it may go.
QString submitRefusal(const Choices &c);
// The body of the submission. f_items go out only with path F: items ticked under F and then left
// are not part of another path's application.
nlohmann::json submitBody(const Choices &c);

// Files are refused before they are read when larger than the backend's single-file limit.
inline constexpr qint64 kMaxFileBytes = 10LL * 1024 * 1024;
inline const QStringList kExtensions{QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("png"), QStringLiteral("pdf")};
QString tooLargeText();
// "" when the file may be uploaded; otherwise the message to show (no request is made).
QString localFileRefusal(const QString &path);

// The toast after an upload answer: 413 and 415 by their fixed texts whatever the message.
QString uploadMessage(int http, bool ok, const QString &msg);
QString submitMessage(bool ok, const QString &msg);

} // namespace tavro::kyc_page
