#include "ui/shell/auth_gate_model.h"
#include "platform/platform.h"
#include "service/async.h"
#include "service/tray_service.h"
#include "service/update_service.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QCoreApplication>
#include <QEvent>
#include <QTimer>

namespace tavro {
namespace {
void announce(const UpdateInfo &info) {
    try {
        if (auto n = platform::Platform::get().notifier)
            n->show(QStringLiteral("Tavro Valdor 有新版本 v") + info.latest,
                    info.notes.isEmpty() ? QStringLiteral("前往账户中心即可更新") : info.notes);
    } catch (...) {
    }
}

// The tray may outlive the gate; an action then does nothing.
QCoro::Task<> trayAction(QPointer<AuthGateModel> gate, bool exit) {
    if (!gate)
        co_return;
    if (exit) {
        co_await gate->exitApplication();
    } else {
        co_await gate->toggleConnection();
    }
}
} // namespace

AuthGateModel::AuthGateModel(QObject *parent) : QObject(parent) {}

AuthGateModel::~AuthGateModel() {
    if (m_started)
        qApp->removeEventFilter(this);
}

void AuthGateModel::componentComplete() {
    if (m_started)
        return;
    m_started = true;
    AppState *state = AppState::current();
    // 1. The lifecycle listener: the platform's request to end the application.
    qApp->installEventFilter(this);
    // 2. The tray's actions.
    QPointer self(this);
    TrayService::instance().bindActions([self] { return trayAction(self, true); }, [self] { return trayAction(self, false); });
    // 3. The start-up update check, once.
    QTimer::singleShot(m_startupCheckDelay, this, [this] { detached(runUpdateCheck(false)); });
    m_postConnectCheck.setSingleShot(true);
    connect(&m_postConnectCheck, &QTimer::timeout, this, [this] { detached(runUpdateCheck(true)); });
    if (state)
        connect(state->connStatus(), &ConnStatusController::statusChanged, this, &AuthGateModel::onStatusChanged);
}

void AuthGateModel::onStatusChanged(ConnStatus previous, ConnStatus current) {
    if (current == ConnStatus::connected && previous != ConnStatus::connected)
        m_postConnectCheck.start(m_postConnectCheckDelay);
}

QCoro::Task<> AuthGateModel::runUpdateCheck(bool postConnect) {
    QPointer self(this);
    AppState *state = AppState::current();
    if (!state)
        co_return;
    try {
        const ConnStatus status = state->connStatus()->status();
        if (!postConnect && status != ConnStatus::disconnected)
            co_return;
        if (postConnect && (status != ConnStatus::connected || state->hasAvailableUpdate()))
            co_return;
        const auto info = co_await state->updateService().checkForUpdate();
        if (!info || !self)
            co_return;
        state->setAvailableUpdate(*info);
        announce(*info);
    } catch (...) {
    }
}

bool AuthGateModel::eventFilter(QObject *watched, QEvent *event) {
    if (watched == qApp && event->type() == QEvent::Quit && event->spontaneous() && !m_exiting) {
        // Answer "cancel" now; the handler decides and ends the application itself when it may.
        event->ignore();
        detached(onExitRequest());
        return true;
    }
    return QObject::eventFilter(watched, event);
}

QCoro::Task<> AuthGateModel::onExitRequest() {
    QPointer self(this);
    const bool exit = co_await handleExitRequest();
    if (exit && self) {
        m_exiting = true;
        QCoreApplication::exit(0);
    }
}

QCoro::Task<bool> AuthGateModel::handleExitRequest() {
    QPointer self(this);
    bool closeToTray = true;
    try {
        closeToTray = co_await TrayService::getCloseToTray();
    } catch (...) {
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
    if (AppState *state = AppState::current()) {
        try {
            co_await state->connectionService().shutdown();
        } catch (...) {
        }
    }
    co_return true;
}

QCoro::Task<> AuthGateModel::toggleConnection() {
    AppState *state = AppState::current();
    if (!state)
        co_return;
    ConnStatusController *conn = state->connStatus();
    const ConnStatus s = conn->status();
    if (s == ConnStatus::connected || s == ConnStatus::reconnecting) {
        co_await conn->disconnect();
    } else {
        co_await conn->connect();
    }
}

QCoro::Task<> AuthGateModel::exitApplication() {
    QPointer self(this);
    if (AppState *state = AppState::current()) {
        try {
            co_await state->connectionService().shutdown();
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
    if (self) // the model may be gone with its window by now
        m_exiting = true;
    QCoreApplication::exit(0);
}

} // namespace tavro
