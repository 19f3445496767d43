#pragma once
// The security log's rows: each event as read, with the icon of its type.
#include "model/security_event.h"
#include <QList>
#include <QString>

namespace tavro::security_log {

struct Event {
    QString type;
    QString title;
    QString detail;
    QString at;
    QString icon; // a Theme.icons name
};

QList<Event> rows(const QList<SecurityEvent> &events);
// "login" -> "login", "password_changed" -> "lockReset", … any other type -> "circle".
QString iconFor(const QString &type);

} // namespace tavro::security_log
