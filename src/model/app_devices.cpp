#include "model/app_devices.h"
#include "model/json_read.h"

namespace tavro {

using json = nlohmann::json;

namespace {
QString textOf(const json &object, const char *key) {
    const json *v = jsonread::find(object, key);
    return v && !v->is_null() ? jsonread::textForm(*v) : QString();
}
} // namespace

AppDevices readAppDevices(const json &data) {
    AppDevices list;
    list.used = jsonread::lenientInt(jsonread::find(data, "used"));
    list.limit = jsonread::lenientInt(jsonread::find(data, "limit"));
    const json *devices = jsonread::find(data, "devices");
    if (!devices || !devices->is_array())
        return list;
    for (const json &d : *devices) {
        if (!d.is_object())
            continue;
        list.devices.append({jsonread::lenientInt(jsonread::find(d, "id")), textOf(d, "device_tail"), textOf(d, "platform"),
                             textOf(d, "last_seen").trimmed(), jsonread::lenientFlag(jsonread::find(d, "active"))});
    }
    return list;
}

} // namespace tavro
