#pragma once
// The unread count of a notifications answer, read the same way by the bell's poll and the
// notifications screen.
#include <nlohmann/json.hpp>

namespace tavro::notifications {

// `unread` of the answer's data: integers as they are, reals cut to integers; 0 when missing,
// of another type, or when the data is no object.
int unreadCount(const nlohmann::json &data);

} // namespace tavro::notifications
