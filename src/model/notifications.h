#pragma once
// The customer's notifications as the backend sends them, read the same way by the bell's poll and
// the notifications screen.
#include <QString>
#include <nlohmann/json.hpp>
#include <vector>

namespace tavro::notifications {

struct Notification {
    QString id; // the backend's identifier in its text form
    QString kind;
    QString title;
    QString body;
    bool unread = false;
    QString at; // ISO 8601 as sent
    bool operator==(const Notification &) const = default;
};

// `unread` of the answer's data: integers as they are, reals cut to integers; 0 when missing,
// of another type, or when the data is no object.
int unreadCount(const nlohmann::json &data);
// Unread exactly when `is_read` is the number 0 or the boolean false.
bool isUnread(const nlohmann::json &isRead);
// The object elements of data.items, in the order sent (other elements skipped; no list: none).
// Texts other than the id are taken only when they are strings.
std::vector<Notification> readNotifications(const nlohmann::json &data);

} // namespace tavro::notifications
