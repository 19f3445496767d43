#pragma once
// The devices screen's display: the device list as read, this machine's mark, which devices may be
// removed, and the seats header (circles or a bar).
#include "api/api_result.h"
#include "model/app_devices.h"
#include <QList>
#include <QString>
#include <optional>

namespace tavro::devices_page {

// This machine: the local id is known, the tail is not empty, and the id's last six characters
// (the whole id when shorter) equal the tail.
bool isLocal(const std::optional<QString> &localId, const QString &tail);

struct DeviceRow {
    qint64 id = 0;
    QString tail;
    QString title;    // "设备 ····" + tail
    bool windows = false;
    QString lastSeen; // "最后在线 …" ("—" when the backend gave nothing)
    bool active = false;
    bool local = false;
    // Only an active device that is not this one, and whose id reads as a positive number.
    bool removable = false;
};

struct DeviceList {
    QList<DeviceRow> devices; // active first, the backend's order kept within each group
    qint64 used = 0;
    qint64 limit = 0;
};
DeviceList deviceList(const AppDevices &read, const std::optional<QString> &localId);

struct Seats {
    QString header;       // "已用 u / l 台"
    bool circles = false; // limit of 10 or less
    int circleCount = 0;
    int filled = 0;
    double ratio = 0;     // the bar's fill, 0..1
    QString barText;      // "u / l 台已使用" under the bar
    bool operator==(const Seats &) const = default;
};
Seats seats(qint64 used, qint64 limit);

QString loadFailureText(const Result<JsonObject> &result);
QString removalText(const Result<JsonObject> &result);
// The removal question's text. Without this machine's identifier no device is marked "本机", so
// the one about to go may be this one.
QString removeQuestion(bool localKnown);

} // namespace tavro::devices_page
