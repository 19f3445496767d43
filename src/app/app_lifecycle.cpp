/*
 * Ties the application's start, background checks and end to its single window. The constructor
 * hooks into the application's events, the tray and the connection status; from then on those
 * three and two timers start coroutines. Such a coroutine may still be suspended when the
 * lifecycle or the state is destroyed, so the code takes QPointers before an await and tests them
 * afterwards.
 */
#include "app/app_lifecycle.h"
#include "platform/platform.h"
#include "service/async.h"
#include "service/tray_service.h"
#include "service/update_service.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QCoreApplication>
#include <QEvent>

namespace tavro {
namespace {
// A failing notification is swallowed here; the update has already been recorded by then, so it
// stays on offer.
void announce(const UpdateInfo &info) {
    try {
        if (auto n = platform::Platform::get().notifier)
            n->show(QStringLiteral("Tavro Valdor 有新版本 v") + info.latest,
                    info.notes.isEmpty() ? QStringLiteral("前往账户中心即可更新") : info.notes);
    } catch (...) {
    }
}

// The tray may outlive the lifecycle; an action then does nothing.
QCoro::Task<> trayAction(QPointer<AppLifecycle> lifecycle, bool exit) {
    if (!lifecycle)
        co_return;
    if (exit) {
        co_await lifecycle->exitApplication();
    } else {
        co_await lifecycle->toggleConnection();
    }
}
} // namespace

AppLifecycle::AppLifecycle(AppState *state, QWindow *window, QObject *parent)
    : AppLifecycle(state, window, Delays{}, parent) {}

AppLifecycle::AppLifecycle(AppState *state, QWindow *window, Delays delays, QObject *parent)
    : QObject(parent), m_state(state), m_window(window), m_delays(delays) {
    // 1. The lifecycle listener: the platform's request to end the application.
    qApp->installEventFilter(this);
    // 2. The tray's actions.
    QPointer self(this);
    TrayService::instance().bindActions([self] { return trayAction(self, true); }, [self] { return trayAction(self, false); });
    // 3. The start-up update check, once.
    QTimer::singleShot(m_delays.startupCheck, this, [this] { detached(runUpdateCheck(false)); });
    m_postConnectCheck.setSingleShot(true);
    connect(&m_postConnectCheck, &QTimer::timeout, this, [this] { detached(runUpdateCheck(true)); });
    if (m_state)
        connect(m_state->connStatus(), &ConnStatusController::statusChanged, this, &AppLifecycle::onStatusChanged);
}

AppLifecycle::~AppLifecycle() { qApp->removeEventFilter(this); }

void AppLifecycle::onStatusChanged(ConnStatus previous, ConnStatus current) {
    // start() on a running timer restarts it: connected at 0 s and again at 3 s gives one check,
    // at 8 s with the default delay.
    if (current == ConnStatus::connected && previous != ConnStatus::connected)
        m_postConnectCheck.start(m_delays.postConnectCheck);
}

QCoro::Task<> AppLifecycle::runUpdateCheck(bool postConnect) {
    QPointer self(this);
    QPointer<AppState> state = m_state;
    if (!state)
        co_return;
    try {
        const ConnStatus status = state->connStatus()->status();
        if (!postConnect && status != ConnStatus::disconnected)
            co_return;
        if (postConnect && (status != ConnStatus::connected || state->hasAvailableUpdate()))
            co_return;
        const auto info = co_await state->updateService().checkForUpdate();
        // The lifecycle or the state may have been destroyed during the check, so both are tested
        // again before they are touched.
        if (!info || !self || !state)
            co_return;
        state->setAvailableUpdate(*info);
        announce(*info);
    } catch (...) {
    }
}

bool AppLifecycle::eventFilter(QObject *watched, QEvent *event) {
    // Only a quit request from the system is held back; one sent by the program itself passes, and
    // so does every quit once m_exiting is set.
    if (watched == qApp && event->type() == QEvent::Quit && event->spontaneous() && !m_exiting) {
        // Answer "cancel" now; the handler decides and ends the application itself when it may.
        event->ignore();
        detached(onExitRequest());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> AppLifecycle::onExitRequest() {
    QPointer self(this);
    const bool exit = co_await handleExitRequest();
    if (exit && self) {
        m_exiting = true;
        QCoreApplication::exit(0);
    }
}

QCoro::Task<bool> AppLifecycle::handleExitRequest() {
    QPointer self(this);
    QPointer<AppState> state = m_state;
    bool closeToTray = true;
    try {
        closeToTray = co_await TrayService::getCloseToTray();
    } catch (...) {
        // When the setting cannot be read, the application stays in the tray and the connection is
        // left alone.
        closeToTray = true;
    }
    if (closeToTray) {
        try {
            if (self && m_window)
                m_window->hide();
        } catch (...) {
        }
        co_return false;
    }
    if (state) {
        // Awaited before the answer, so the process does not end in the middle of the shutdown; a
        // failure still lets it end.
        try {
            co_await state->connectionService().shutdown();
        } catch (...) {
        }
    }
    co_return true;
}

QCoro::Task<> AppLifecycle::toggleConnection() {
    if (!m_state)
        co_return;
    ConnStatusController *conn = m_state->connStatus();
    const ConnStatus s = conn->status();
    // Reconnecting counts as on, so the action stops the attempts; any other state leads to
    // connect().
    if (s == ConnStatus::connected || s == ConnStatus::reconnecting) {
        co_await conn->disconnect();
    } else {
        co_await conn->connect();
    }
}

QCoro::Task<> AppLifecycle::exitApplication() {
    QPointer self(this);
    if (m_state) {
        // The connection goes down first, while the event loop still runs and can carry the
        // shutdown through. A failure does not stop the steps below.
        try {
            co_await m_state->connectionService().shutdown();
        } catch (...) {
        }
    }
    try {
        TrayService::instance().destroyIcon();
    } catch (...) {
    }
    // Then the window, which ends the process.
    try {
        if (self && m_window)
            m_window->destroy();
    } catch (...) {
    }
    if (self) // the lifecycle may be gone with its window by now
        m_exiting = true;
    // A static call, so it ends the event loop even when the lifecycle is already gone.
    QCoreApplication::exit(0);
}

} // namespace tavro
