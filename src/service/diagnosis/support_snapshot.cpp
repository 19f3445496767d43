/*
 * Condenses the client's state into one line of " | "-separated parts and joins it with the user's
 * own words for a ticket. Parts with no value are dropped, except the version, which becomes "?".
 * build appends the device text as given, so the caller shortens it with deviceTail first.
 */
#include "service/diagnosis/support_snapshot.h"
#include <QStringList>

namespace tavro {

QString SupportSnapshot::build(const QString &version, const QString &deviceTail, const std::vector<DiagStep> &steps,
                               const std::optional<QString> &lineNo, EgressVerdict verdict) {
    QString out = QStringLiteral("[环境快照] v") + (version.isEmpty() ? QStringLiteral("?") : version);
    if (lineNo && !lineNo->isEmpty()) out += QStringLiteral(" | 专线 ") + *lineNo;
    out += QStringLiteral(" | 出口");
    switch (verdict) {
    case EgressVerdict::ok: out += QStringLiteral("一致"); break;
    case EgressVerdict::reheal: out += QStringLiteral("异常"); break;
    case EgressVerdict::unknown: out += QStringLiteral("未知"); break;
    }
    if (!deviceTail.isEmpty()) out += QStringLiteral(" | 设备…") + deviceTail;
    // With no steps the line says nothing about the check, so a check that was not run does not
    // read as passed.
    if (!steps.empty()) {
        QStringList failed;
        // Only failed steps are named, by title and joined with '/'.
        for (const DiagStep &s : steps)
            if (s.state == DiagState::fail) failed << s.title;
        out += failed.isEmpty() ? QStringLiteral(" | 体检全通过") : QStringLiteral(" | 体检异常:") + failed.join(QLatin1Char('/'));
    }
    return out;
}

QString SupportSnapshot::deviceTail(const QString &deviceId) { return deviceId.size() > 8 ? deviceId.right(8) : deviceId; }

QString SupportSnapshot::ticketText(const QString &snapshot, const QString &description) {
    const QString text = description.trimmed();
    return text.isEmpty() ? snapshot : snapshot + QLatin1Char('\n') + text;
}

} // namespace tavro
