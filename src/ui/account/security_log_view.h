#pragma once
// The security log's reading rules: the object elements of data.events in the order sent, every
// value in its text form, and the icon of each event type.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro::security_log {

struct Event {
    QString type;
    QString title;
    QString detail;
    QString at;
    QString icon; // a Theme.icons name
};

QList<Event> readEvents(const nlohmann::json &data);
// "login" -> "login", "password_changed" -> "lockReset", … any other type -> "circle".
QString iconFor(const QString &type);

} // namespace tavro::security_log
