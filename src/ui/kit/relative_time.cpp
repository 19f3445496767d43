/*
 * Words a moment's age or falls back to its date, and rewrites backend time texts as local ones.
 * Both relativeTime overloads take their wording from ageText and differ in where the date comes
 * from: the parsed time or the text itself.
 */
#include "ui/kit/relative_time.h"
#include "service/clock.h"

namespace tavro {
namespace {
QString datePart(const QString &text) { return text.left(10); }

// Empty when the age is a week or more (the caller then shows the date).
QString ageText(const QDateTime &when, const QDateTime &now) {
    // The divisions below drop the remainder: 119 seconds read as 1 minute, 5400 as 1 hour.
    const qint64 secs = when.secsTo(now);
    if (secs < 60) // a time in the future reads as just now too
        return QStringLiteral("刚刚");
    if (secs < 60 * 60)
        return QString::number(secs / 60) + QStringLiteral("分钟前");
    if (secs < 24 * 60 * 60)
        return QString::number(secs / (60 * 60)) + QStringLiteral("小时前");
    if (secs < 7 * 24 * 60 * 60)
        return QString::number(secs / (24 * 60 * 60)) + QStringLiteral("天前");
    return {};
}
} // namespace

QString relativeTime(const QDateTime &when, const QDateTime &now) {
    // secsTo gives 0 for an invalid time, which would otherwise read as just now.
    if (!when.isValid())
        return {};
    const QString age = ageText(when, now);
    return age.isEmpty() ? when.toString(QStringLiteral("yyyy-MM-dd")) : age;
}

QString relativeTime(const QString &text, const QDateTime &now) {
    if (text.isEmpty())
        return {};
    const QDateTime when = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!when.isValid())
        return datePart(text);
    const QString age = ageText(when, now);
    return age.isEmpty() ? datePart(text) : age;
}

QString relativeTimeNow(const QString &text) { return relativeTime(text, Clock::nowDateTime()); }

QString localDateTimeText(const QString &text) {
    QString iso = text.trimmed();
    // Index 10 follows a ten-character date, so "2026-10-16 16:08" gets the T of ISO 8601 there.
    if (iso.size() > 10 && iso[10] == u' ')
        iso[10] = u'T';
    const QDateTime when = QDateTime::fromString(iso, Qt::ISODateWithMs);
    if (!when.isValid())
        return text;
    // A text without a zone is taken as local already; "2026-10-16T08:08:00Z" reads 16:08 at
    // UTC+8.
    return when.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
}

} // namespace tavro
