#pragma once
// The notifications screen's rules: the cards of the backend's list, the local update item, the
// icon and tone of each kind, and what a tap on a card does. The page only lays these out.
#include "model/notifications.h"
#include "service/update_service.h"
#include "ui/kit/tone.h"
#include <QDateTime>
#include <QString>
#include <vector>

namespace tavro::notifications_page {

inline const QString kLocalUpdateId = QStringLiteral("__app_update__");

// One card: a notification as read, or the update offer built on this machine.
struct Item : notifications::Notification {
    bool local = false; // the update offer
    bool operator==(const Item &) const = default;
};

std::vector<Item> itemsOf(const std::vector<notifications::Notification> &notifications);
// The update offer as one more card, dated now.
Item localUpdateItem(const UpdateInfo &offer, const QDateTime &now);

struct KindStyle {
    QString icon; // a name of Theme.icons
    Tone tone = Tone::Secondary;
    bool operator==(const KindStyle &) const = default;
};
KindStyle kindStyle(const QString &kind);

// What a tap on a card does.
struct TapAction {
    bool startUpdate = false;   // the update flow with the held offer; the screen stays
    QString markRead;           // the identifier to mark read without waiting ("" for none)
    QString pendingAccountAction; // "quota", "topup" or "" (nothing)
    bool toAccountTab = false;
    bool close = false;
    bool operator==(const TapAction &) const = default;
};
TapAction tapAction(const Item &item);

// The card's time: relative for the last week, else the text's date part; "" for no time, and
// the first ten characters of a text that is no ISO 8601 time.
QString timeText(const QString &at, const QDateTime &now);

QString loadErrorText(const QString &msg);
QString markReadFailureText(const QString &msg);

} // namespace tavro::notifications_page
