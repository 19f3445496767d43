#include "security_log_view.h"
#include "model/json_read.h"

namespace tavro::security_log {

using json = nlohmann::json;

namespace {
QString textOf(const json &object, const char *key) {
    const json *v = jsonread::find(object, key);
    return v && !v->is_null() ? jsonread::textForm(*v) : QString();
}
} // namespace

QList<Event> readEvents(const json &data) {
    QList<Event> events;
    const json *list = jsonread::find(data, "events");
    if (!list || !list->is_array())
        return events;
    for (const json &e : *list) {
        if (!e.is_object())
            continue;
        Event ev{textOf(e, "type"), textOf(e, "title"), textOf(e, "detail"), textOf(e, "at"), {}};
        ev.icon = iconFor(ev.type);
        events.append(ev);
    }
    return events;
}

QString iconFor(const QString &type) {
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
