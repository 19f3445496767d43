#pragma once
// The new order catalogue's plans, terms, prices and texts. The page only lays these out.
#include <QString>
#include <QStringList>

namespace tavro {

namespace new_order {

enum class Tier { std, flagship };
enum class Term { monthly, quarterly, annual };

QString planCode(Tier tier);   // "app_std" / "app_flagship"
QString termCode(Term term);   // "monthly" / "quarterly" / "annual"
QString termLabel(Term term);  // "月付" / "季付" / "年付"
QString priceLine(Tier tier);  // "¥299 / 月" / "¥599 / 月"
QString tileLabel(Tier tier);  // "标准档" / "旗舰档"
QString tileDevices(Tier tier);
QStringList features(Tier tier);
QString submitMessage(bool ok, const QString &msg);

} // namespace new_order

} // namespace tavro
