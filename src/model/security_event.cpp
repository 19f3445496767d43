/*
 * Copies the event list into plain text records, checking the list and each element before
 * reading; a missing or mistyped list gives an empty result.
 */
#include "model/security_event.h"
#include "model/json_read.h"

namespace tavro {

using json = nlohmann::json;

QList<SecurityEvent> readSecurityEvents(const json &data) {
    QList<SecurityEvent> events;
    const json *list = jsonread::find(data, "events");
    if (!list || !list->is_array())
        return events;
    for (const json &e : *list)
        if (e.is_object())
            events.append({jsonread::textAt(e, "type"), jsonread::textAt(e, "title"), jsonread::textAt(e, "detail"), jsonread::textAt(e, "at")});
    return events;
}

} // namespace tavro
