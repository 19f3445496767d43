/*
 * Checks the JSON type before each read, so a mistyped part of the answer yields a zero, an empty
 * text or a skipped element rather than an exception.
 */
#include "model/notifications.h"
#include "model/json_read.h"
#include <cstdint>

namespace tavro::notifications {

int unreadCount(const nlohmann::json &data) {
    if (!data.is_object())
        return 0;
    const auto it = data.find("unread");
    if (it == data.end())
        return 0;
    // This also holds for unsigned numbers, so only reals reach the next branch, where 2.9 becomes
    // 2.
    if (it->is_number_integer())
        return int(it->get<std::int64_t>());
    if (it->is_number_float())
        return int(it->get<double>());
    return 0;
}

namespace {
using json = nlohmann::json;

QString text(const json &o, const char *key) {
    const auto it = o.find(key);
    if (it == o.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}
} // namespace

bool isUnread(const json &isRead) {
    if (isRead.is_boolean())
        return !isRead.get<bool>();
    if (isRead.is_number())
        return isRead.get<double>() == 0;
    // A missing is_read arrives here as null, so that notification counts as read.
    return false;
}

std::vector<Notification> readNotifications(const json &data) {
    std::vector<Notification> out;
    if (!data.is_object())
        return out;
    const auto items = data.find("items");
    if (items == data.end() || !items->is_array())
        return out;
    for (const json &o : *items) {
        // value() throws on anything but an object, so this check must come before the reads
        // below.
        if (!o.is_object())
            continue;
        out.push_back({jsonread::textForm(o.value("id", json())), text(o, "kind"), text(o, "title"), text(o, "body"),
                       isUnread(o.value("is_read", json())), text(o, "at")});
    }
    return out;
}

} // namespace tavro::notifications
