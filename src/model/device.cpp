#include "model/device.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

namespace {
// Integers up to this value are seconds since the epoch, larger ones milliseconds.
constexpr qint64 kSecondsLimit = 100000000000LL;
// Instants beyond +-100,000,000 days from the epoch are not dates anyone assigned.
constexpr qint64 kMaxEpochMs = 8640000000000000LL;
} // namespace

DeviceInfo DeviceInfo::fromJson(const nlohmann::json &j)
{
    requireObject(j, "DeviceInfo");
    DeviceInfo d;
    d.maskedIp = optString(j, "masked_ip");
    d.assignedAt = parseAssignedAt(find(j, "assigned_at"));
    if (auto line = optString(j, "line_no"))
        d.lineNo = line->trimmed();
    // `device_id`/`id` and `active` are read by the endpoint that picks the device; nothing to keep.
    return d;
}

std::optional<QDateTime> DeviceInfo::parseAssignedAt(const nlohmann::json *value)
{
    if (!value || value->is_null())
        return std::nullopt;
    if (value->is_string()) {
        const QString text = QString::fromStdString(value->get_ref<const std::string &>()).trimmed();
        if (text.isEmpty())
            return std::nullopt;
        // A text without a zone parses as local time.
        const QDateTime t = QDateTime::fromString(text, Qt::ISODateWithMs);
        if (!t.isValid())
            return std::nullopt;
        return t.toLocalTime();
    }
    if (value->is_number_integer()) {
        if (value->is_number_unsigned() && value->get<quint64>() > quint64(kMaxEpochMs))
            return std::nullopt;
        const qint64 v = value->get<qint64>();
        // Checked before multiplying so a huge negative count of seconds cannot overflow.
        if (v <= kSecondsLimit && v < -kMaxEpochMs / 1000)
            return std::nullopt;
        const qint64 ms = v <= kSecondsLimit ? v * 1000 : v;
        if (ms > kMaxEpochMs || ms < -kMaxEpochMs)
            return std::nullopt;
        return QDateTime::fromMSecsSinceEpoch(ms, Qt::LocalTime);
    }
    return std::nullopt;
}

} // namespace tavro
