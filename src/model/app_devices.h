#pragma once
// The customer's app installations as the backend lists them (data.devices with the seat counts),
// read leniently: the backend has sent numbers as text and flags as 1 or "true".
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro {

struct AppDevice {
    qint64 id = 0;    // 0 when it does not read as a number
    QString tail;     // the last characters of the installation's identifier
    QString platform; // as sent
    QString lastSeen; // trimmed; empty when the backend gave nothing
    bool active = false;
};

struct AppDevices {
    QList<AppDevice> devices; // in the order sent; elements that are no object are skipped
    qint64 used = 0;
    qint64 limit = 0;
};

AppDevices readAppDevices(const nlohmann::json &data);

} // namespace tavro
