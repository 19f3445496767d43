#include "devices_page_view.h"
#include "model/json_read.h"
#include <algorithm>
#include <cmath>

namespace tavro::devices_page {

using json = nlohmann::json;

qint64 lenientInt(const json *value) {
    if (!value || value->is_null())
        return 0;
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<quint64>() > quint64(INT64_MAX))
            return 0;
        return value->get<qint64>();
    }
    if (value->is_number_float()) {
        const double d = std::trunc(value->get<double>());
        // Out of range or not finite: no count anyone sent on purpose.
        return std::isfinite(d) && std::fabs(d) < 9.2e18 ? qint64(d) : 0;
    }
    bool ok = false;
    const qint64 v = jsonread::textForm(*value).toLongLong(&ok, 10);
    return ok ? v : 0;
}

bool isActive(const json *value) {
    if (!value || value->is_null())
        return false;
    if (value->is_boolean())
        return value->get<bool>();
    if (value->is_number())
        return value->get<double>() == 1;
    const QString text = jsonread::textForm(*value);
    return text == u"1" || text == u"true";
}

bool isLocal(const std::optional<QString> &localId, const QString &tail) {
    if (!localId || localId->isEmpty() || tail.isEmpty())
        return false;
    return localId->right(6) == tail;
}

DeviceList readDevices(const json &data, const std::optional<QString> &localId) {
    DeviceList list;
    const json *devices = jsonread::find(data, "devices");
    list.used = lenientInt(jsonread::find(data, "used"));
    list.limit = lenientInt(jsonread::find(data, "limit"));
    if (!devices || !devices->is_array())
        return list;
    for (const json &d : *devices) {
        if (!d.is_object())
            continue;
        DeviceRow row;
        row.id = lenientInt(jsonread::find(d, "id"));
        const json *tail = jsonread::find(d, "device_tail");
        row.tail = tail && !tail->is_null() ? jsonread::textForm(*tail) : QString();
        row.title = QStringLiteral("设备 ····") + row.tail;
        const json *platform = jsonread::find(d, "platform");
        row.windows = platform && !platform->is_null() &&
                      jsonread::textForm(*platform).toLower().contains(QStringLiteral("windows"));
        const json *seen = jsonread::find(d, "last_seen");
        const QString lastSeen = seen && !seen->is_null() ? jsonread::textForm(*seen).trimmed() : QString();
        row.lastSeen = QStringLiteral("最后在线 ") + (lastSeen.isEmpty() ? QStringLiteral("—") : lastSeen);
        row.active = isActive(jsonread::find(d, "active"));
        row.local = isLocal(localId, row.tail);
        row.removable = row.active && !row.local && row.id > 0;
        list.devices.append(row);
    }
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
        s.filled = int(std::clamp<qint64>(used, 0, s.circleCount));
    } else {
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
