#pragma once
// The customer's current device: its exit address as shown, when it was assigned, its line number.
#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct DeviceInfo {
    std::optional<QString> maskedIp;
    std::optional<QDateTime> assignedAt; // local time
    std::optional<QString> lineNo;       // trimmed

    // `assigned_at` never fails the conversion (an unreadable value reads as nothing).
    static DeviceInfo fromJson(const nlohmann::json &j);

private:
    static std::optional<QDateTime> parseAssignedAt(const nlohmann::json *value);
};

} // namespace tavro
