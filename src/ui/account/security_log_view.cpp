/*
 * Copies each security event into a display row in the order given and adds the icon name that
 * iconFor finds for its type.
 */
#include "ui/account/security_log_view.h"

namespace tavro::security_log {

QList<Event> rows(const QList<SecurityEvent> &events) {
    QList<Event> out;
    out.reserve(events.size());
    for (const SecurityEvent &e : events)
        out.append({e.type, e.title, e.detail, e.at, iconFor(e.type)});
    return out;
}

QString iconFor(const QString &type) {
    // Built once, on the first call; later calls only search it.
    static const QList<std::pair<QString, QString>> icons{
        {QStringLiteral("login"), QStringLiteral("login")},
        {QStringLiteral("password_changed"), QStringLiteral("lockReset")},
        {QStringLiteral("registered"), QStringLiteral("personAdd")},
        {QStringLiteral("app_login"), QStringLiteral("devices")},
        {QStringLiteral("app_logout"), QStringLiteral("logout")},
        {QStringLiteral("suspended"), QStringLiteral("pauseCircle")},
        {QStringLiteral("assigned"), QStringLiteral("dns")},
        {QStringLiteral("swapped"), QStringLiteral("swapHoriz")},
    };
    for (const auto &[t, icon] : icons)
        if (t == type)
            return icon;
    return QStringLiteral("circle");
}

} // namespace tavro::security_log
