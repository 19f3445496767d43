#include "model/security_event.h"
#include "model/json_read.h"

namespace tavro {

using json = nlohmann::json;

namespace {
QString textOf(const json &object, const char *key) {
    const json *v = jsonread::find(object, key);
    return v && !v->is_null() ? jsonread::textForm(*v) : QString();
}
} // namespace

QList<SecurityEvent> readSecurityEvents(const json &data) {
    QList<SecurityEvent> events;
    const json *list = jsonread::find(data, "events");
    if (!list || !list->is_array())
        return events;
    for (const json &e : *list)
        if (e.is_object())
            events.append({textOf(e, "type"), textOf(e, "title"), textOf(e, "detail"), textOf(e, "at")});
    return events;
}

} // namespace tavro
