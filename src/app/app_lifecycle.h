#pragma once
// The process's life around its one window: the operating system's request to end the application,
// the tray's two actions, the background update checks (3 s after start, 5 s after each change to
// connected) and the exit sequence. The composition root makes one for the process.
#include "service/tunnel/connection_service.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QWindow>
#include <chrono>

namespace tavro {

class AppState;

class AppLifecycle : public QObject {
    Q_OBJECT
public:
    struct Delays {
        std::chrono::milliseconds startupCheck{3000};
        std::chrono::milliseconds postConnectCheck{5000};
    };

    // Starts at once: the exit-request filter, the tray's actions and the start-up check's timer.
    AppLifecycle(AppState *state, QWindow *window, QObject *parent = nullptr);
    AppLifecycle(AppState *state, QWindow *window, Delays delays, QObject *parent = nullptr);
    ~AppLifecycle() override;

    // The exit request: true = let the application end, false = stay (hidden to the tray).
    QCoro::Task<bool> handleExitRequest();
    QCoro::Task<> toggleConnection(); // the tray's toggle action
    QCoro::Task<> exitApplication();  // the tray's exit action
    // One background check (startup: only while disconnected; post-connect: only while still
    // connected and nothing is offered yet). Errors are swallowed.
    QCoro::Task<> runUpdateCheck(bool postConnect);

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QCoro::Task<> onExitRequest();
    void onStatusChanged(ConnStatus previous, ConnStatus current);

    QPointer<AppState> m_state;
    QPointer<QWindow> m_window;
    Delays m_delays;
    // One pending post-connect check: a connection that drops and returns within the delay waits
    // for the latest connect instead of adding a check per connect.
    QTimer m_postConnectCheck;
    bool m_exiting = false;
};

} // namespace tavro
