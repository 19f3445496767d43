#pragma once
// The account's security log as the backend sends it: data.events, every value in its text form.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro {

struct SecurityEvent {
    QString type;
    QString title;
    QString detail;
    QString at; // as sent; the backend formats it
};

// The object elements of data.events in the order sent; anything else there is skipped.
QList<SecurityEvent> readSecurityEvents(const nlohmann::json &data);

} // namespace tavro
