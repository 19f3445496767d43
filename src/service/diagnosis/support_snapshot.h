#pragma once
// The one-line environment snapshot a support ticket carries, so the user need not describe
// technical details: version, line number, last exit verdict, device tail, failed checks.
#include "service/diagnosis/diag_step.h"
#include "service/tunnel/connection_service.h"
#include <QString>
#include <optional>
#include <vector>

namespace tavro {

struct SupportSnapshot {
    static QString build(const QString &version, const QString &deviceTail, const std::vector<DiagStep> &steps,
                         const std::optional<QString> &lineNo, EgressVerdict verdict);
    // The last 8 characters of a device identifier (the whole one when shorter).
    static QString deviceTail(const QString &deviceId);
    // The snapshot alone for a blank description, else the snapshot, a line feed and the trimmed text.
    static QString ticketText(const QString &snapshot, const QString &description);
};

} // namespace tavro
