#pragma once
// Polls the customer's unread notifications while signed in: publishes the count, announces a rise
// with one desktop notification (never for the first poll after a start) and sets the tray marker.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QTimer>
#include <chrono>
#include <functional>

namespace tavro {

class CustomerApi;

struct NotifCenterTiming {
    std::chrono::milliseconds poll{30000};
};

class NotifCenter : public QObject {
    Q_OBJECT
    Q_PROPERTY(int unread READ unread NOTIFY unreadChanged)
    Q_PROPERTY(bool running READ running NOTIFY runningChanged)
public:
    using Timing = NotifCenterTiming;
    // api: looked up at each poll; hasUpdate: whether an update offer is held (tray marker).
    NotifCenter(std::function<CustomerApi &()> api, std::function<bool()> hasUpdate, Timing timing = {},
                QObject *parent = nullptr);

    int unread() const { return m_unread; }
    bool running() const { return m_running; }
    bool primed() const { return m_primed; }
    int lastUnread() const { return m_lastUnread; }

    void start();
    void stop();
    // One poll; never fails. The notifications screen calls it after marking items read.
    Q_INVOKABLE void tick();
    QCoro::Task<> tickTask();

signals:
    void unreadChanged();
    void runningChanged();

private:
    std::function<CustomerApi &()> m_api;
    std::function<bool()> m_hasUpdate;
    QTimer m_timer;
    bool m_running = false;
    bool m_primed = false;
    int m_lastUnread = 0;
    int m_unread = 0;
    quint64 m_epoch = 0; // a poll started before the last stop publishes nothing
};

} // namespace tavro
