/*
 * Turns the device list read from the backend, together with this machine's identifier, into
 * values that the devices screen can show as they are. deviceList builds one row per device and
 * asks isLocal about it, because that answer decides whether the row may be removed. seats and the
 * text functions work on their arguments alone, so nothing here keeps state or needs a certain
 * order of calls.
 */
#include "ui/account/devices_page_view.h"
#include <algorithm>

namespace tavro::devices_page {

bool isLocal(const std::optional<QString> &localId, const QString &tail) {
    if (!localId || localId->isEmpty() || tail.isEmpty())
        return false;
    return localId->right(6) == tail;
}

DeviceList deviceList(const AppDevices &read, const std::optional<QString> &localId) {
    DeviceList list;
    list.used = read.used;
    list.limit = read.limit;
    for (const AppDevice &d : read.devices) {
        DeviceRow row;
        row.id = d.id;
        row.tail = d.tail;
        row.title = QStringLiteral("设备 ····") + row.tail;
        row.windows = d.platform.toLower().contains(QStringLiteral("windows"));
        row.lastSeen = QStringLiteral("最后在线 ") + (d.lastSeen.isEmpty() ? QStringLiteral("—") : d.lastSeen);
        row.active = d.active;
        row.local = isLocal(localId, row.tail);
        // Reads row.local, so the mark must be set first.
        row.removable = row.active && !row.local && row.id > 0;
        list.devices.append(row);
    }
    // Inactive A, active B, active C becomes B, C, A; an unstable sort could swap B and C.
    std::stable_sort(list.devices.begin(), list.devices.end(),
                     [](const DeviceRow &a, const DeviceRow &b) { return a.active && !b.active; });
    return list;
}

Seats seats(qint64 used, qint64 limit) {
    Seats s;
    s.header = QStringLiteral("已用 ") + QString::number(used) + QStringLiteral(" / ") + QString::number(limit) +
               QStringLiteral(" 台");
    s.circles = limit <= 10;
    if (s.circles) {
        s.circleCount = int(std::max<qint64>(limit, 0));
        // 12 used of 5 fills 5 circles; the count is never negative, so the clamp's bounds stay in
        // order.
        s.filled = int(std::clamp<qint64>(used, 0, s.circleCount));
    } else {
        // The limit is above 10 here, so the division is never by zero.
        s.ratio = std::clamp(double(used) / double(limit), 0.0, 1.0);
        s.barText = QString::number(used) + QStringLiteral(" / ") + QString::number(limit) + QStringLiteral(" 台已使用");
    }
    return s;
}

QString loadFailureText(const Result<JsonObject> &result) {
    return result.msg().isEmpty() ? QStringLiteral("加载失败，请重试") : result.msg();
}

QString removalText(const Result<JsonObject> &result) {
    if (!result.msg().isEmpty())
        return result.msg();
    return result.ok() ? QStringLiteral("已移除") : QStringLiteral("移除失败，请重试");
}

QString removeQuestion(bool localKnown) {
    const QString text = QStringLiteral("移除后该设备需重新登录才能使用海外专线。");
    return localKnown ? text : QStringLiteral("无法确认本机标识，该设备可能就是本机。") + text;
}

} // namespace tavro::devices_page
