#include "model/notifications.h"
#include <cstdint>

namespace tavro::notifications {

int unreadCount(const nlohmann::json &data) {
    if (!data.is_object())
        return 0;
    const auto it = data.find("unread");
    if (it == data.end())
        return 0;
    if (it->is_number_integer())
        return int(it->get<std::int64_t>());
    if (it->is_number_float())
        return int(it->get<double>());
    return 0;
}

} // namespace tavro::notifications
