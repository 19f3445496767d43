/*
 * Reads the backend's device list through the lenient readers, so a badly typed field falls back
 * to 0, an empty text or false and never fails the whole list.
 */
#include "model/app_devices.h"
#include "model/json_read.h"

namespace tavro {

using json = nlohmann::json;

AppDevices readAppDevices(const json &data) {
    AppDevices list;
    list.used = jsonread::lenientInt(jsonread::find(data, "used"));
    list.limit = jsonread::lenientInt(jsonread::find(data, "limit"));
    const json *devices = jsonread::find(data, "devices");
    // The seat counts are already set, so they survive a missing or malformed list.
    if (!devices || !devices->is_array())
        return list;
    for (const json &d : *devices) {
        if (!d.is_object())
            continue;
        list.devices.append({jsonread::lenientInt(jsonread::find(d, "id")), jsonread::textAt(d, "device_tail"), jsonread::textAt(d, "platform"),
                             jsonread::textAt(d, "last_seen").trimmed(), jsonread::lenientFlag(jsonread::find(d, "active"))});
    }
    return list;
}

} // namespace tavro
