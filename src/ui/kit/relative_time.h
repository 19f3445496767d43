#pragma once
// How long ago something happened, as the notifications and security log lists show it:
// "刚刚", "N分钟前", "N小时前", "N天前", and the date part for anything a week old or more.
#include <QDateTime>
#include <QString>

namespace tavro {

// `now` comes from the injectable clock (Clock::nowDateTime()) so lists are testable.
QString relativeTime(const QDateTime &when, const QDateTime &now);
// The same for a backend time text: empty gives empty; a text that is no ISO 8601 date-time, or
// is a week old or more, gives its first 10 characters (its date part).
QString relativeTime(const QString &text, const QDateTime &now);
// A backend time text as a local date and time, "2026-10-16 16:08" (a zone it carries is
// converted); a text that is no ISO 8601 date-time comes back unchanged.
QString localDateTimeText(const QString &text);
// Both against the injectable clock's now.
QString relativeTimeNow(const QString &text);

} // namespace tavro
