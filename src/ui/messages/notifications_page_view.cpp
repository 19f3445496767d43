/*
 * Turns notification records and the held update offer into cards, and decides how each card looks
 * and what tapping it does. The functions keep no state and take the current time as an argument,
 * so results depend on their inputs alone. A card's `local` flag, set only for the update offer,
 * steers the tap.
 */
#include "ui/messages/notifications_page_view.h"
#include "model/notifications.h"
#include "ui/kit/relative_time.h"

namespace tavro::notifications_page {

// Order and count are kept; `local` stays false, which marks these cards as the backend's own.
std::vector<Item> itemsOf(const std::vector<notifications::Notification> &notifications) {
    std::vector<Item> out;
    out.reserve(notifications.size());
    for (const notifications::Notification &n : notifications)
        out.push_back(Item{n});
    return out;
}

Item localUpdateItem(const UpdateInfo &offer, const QDateTime &now) {
    Item item;
    item.id = kLocalUpdateId;
    item.kind = QStringLiteral("app_update");
    item.title = QStringLiteral("有新版本 v") + offer.latest;
    // An offer without notes still gets a body text.
    item.body = offer.notes.isEmpty() ? QStringLiteral("点击前往账户中心更新") : offer.notes;
    item.unread = true;
    item.at = now.toString(Qt::ISODate);
    item.local = true;
    return item;
}

KindStyle kindStyle(const QString &kind) {
    if (kind == QLatin1String("billing_low"))
        return {QStringLiteral("wallet"), Tone::Warning};
    if (kind == QLatin1String("billing_renewed"))
        return {QStringLiteral("checkCircle"), Tone::Success};
    if (kind == QLatin1String("ip_changed"))
        return {QStringLiteral("swapHoriz"), Tone::Secondary};
    if (kind == QLatin1String("quota_low"))
        return {QStringLiteral("dataUsage"), Tone::Warning};
    if (kind == QLatin1String("app_update"))
        return {QStringLiteral("systemUpdate"), Tone::Brand};
    // Any other kind, including an empty one, gets this neutral style.
    return {QStringLiteral("notifications"), Tone::Secondary};
}

TapAction tapAction(const Item &item) {
    TapAction a;
    // The update card returns early: nothing is marked read and the screen stays open.
    if (item.local) {
        a.startUpdate = true;
        return a;
    }
    // For example, an unread "quota_low" card with id "n7" gives markRead "n7" and the "quota"
    // action, then leads to the account tab and closes the screen.
    if (item.unread && !item.id.isEmpty())
        a.markRead = item.id;
    if (item.kind == QLatin1String("quota_low"))
        a.pendingAccountAction = QStringLiteral("quota");
    else if (item.kind == QLatin1String("billing_low"))
        a.pendingAccountAction = QStringLiteral("topup");
    a.toAccountTab = true;
    a.close = true;
    return a;
}

QString timeText(const QString &at, const QDateTime &now) { return relativeTime(at, now); }

QString loadErrorText(const QString &msg) { return msg.isEmpty() ? QStringLiteral("加载失败，请重试") : msg; }
QString markReadFailureText(const QString &msg) { return msg.isEmpty() ? QStringLiteral("操作失败，请重试") : msg; }

} // namespace tavro::notifications_page
