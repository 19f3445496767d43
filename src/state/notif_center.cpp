/*
 * Polls the backend on a timer, publishes the unread count and raises a desktop notice when it
 * grows. Each request remembers the epoch it began in, and stop advances the epoch, so an answer
 * from an ended session is dropped.
 */
#include "state/notif_center.h"
#include "api/customer_api.h"
#include "model/notifications.h"
#include "platform/platform.h"
#include "service/async.h"
#include "service/tray_service.h"
#include <QPointer>

namespace tavro {

NotifCenter::NotifCenter(std::function<CustomerApi &()> api, std::function<bool()> hasUpdate, Timing timing,
                         QObject *parent)
    : QObject(parent), m_api(std::move(api)), m_hasUpdate(std::move(hasUpdate)) {
    m_timer.setInterval(timing.poll);
    QObject::connect(&m_timer, &QTimer::timeout, this, &NotifCenter::tick);
}

void NotifCenter::start() {
    if (m_running)
        return;
    m_running = true;
    emit runningChanged();
    // The timer first fires after a full interval, so the first poll is made by hand.
    tick();
    m_timer.start();
}

void NotifCenter::stop() {
    m_timer.stop();
    ++m_epoch;
    const bool wasRunning = m_running;
    m_running = false;
    // The next session's first answer then sets a new baseline without a notice.
    m_primed = false;
    m_lastUnread = 0;
    m_unread = 0;
    emit unreadChanged();
    if (wasRunning)
        emit runningChanged();
}

void NotifCenter::tick() { detached(tickTask()); }

QCoro::Task<> NotifCenter::tickTask() {
    QPointer self(this);
    const quint64 epoch = m_epoch;
    try {
        const auto result = co_await m_api().notifications();
        if (!self || epoch != m_epoch)
            co_return;
        // A failed or empty answer leaves the last count standing.
        if (!result.ok() || !result.hasData())
            co_return;
        const int count = notifications::unreadCount(*result.data());
        // Counts of 3, 5, 2, 3 after a start notify at 5 and at the last 3.
        if (m_primed && m_lastUnread < count) {
            try {
                if (auto n = platform::Platform::get().notifier)
                    n->show(QStringLiteral("Tavro Valdor"), QStringLiteral("您有新的线路提醒，点击查看。"));
            } catch (...) {
            }
        }
        m_primed = true;
        m_lastUnread = count;
        if (m_unread != count) {
            m_unread = count;
            emit unreadChanged();
        }
        // A pending update keeps the mark on even at zero unread.
        detached(TrayService::instance().setUnread((m_hasUpdate && m_hasUpdate()) || count > 0));
    } catch (...) {
        // silent: the next tick tries again
    }
}

} // namespace tavro
