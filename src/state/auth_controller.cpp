/*
 * Drives the sign-in state through coroutines that work on services obtained from AppState.
 * Construction launches a check for a stored token; that check and a successful login both publish
 * the new state before starting the signed-in work. Both ways out ask the connection service to
 * end its session and stop the polling before they publish the signed-out state.
 */
#include "state/auth_controller.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "model/customer.h"
#include "service/app_prefs.h"
#include "service/async.h"
#include "service/tunnel/connection_service.h"
#include "service/device_id.h"
#include "state/app_state.h"
#include "state/conn_status_controller.h"
#include <QPointer>

namespace tavro {

AuthController::AuthController(AppState &state, QObject *parent) : QObject(parent), m_app(state) {
    detached(bootstrap());
}

void AuthController::setState(AuthState state) {
    m_state = state;
    emit stateChanged();
}

void AuthController::startSignedInWork() {
    detached(m_app.connectionService().prewarm());
    m_app.notifCenter()->start();
}

QCoro::Task<> AuthController::bootstrap() {
    QPointer self(this);
    // The local shared pointer keeps the storage alive while the coroutine is suspended.
    auto tokens = m_app.tokenStorage();
    const bool has = co_await tokens->hasToken();
    // The controller may be destroyed during the await; no member may be touched after that.
    if (!self)
        co_return;
    setState(m_state.copyWith(has, false));
    if (!has)
        co_return;
    startSignedInWork();
    // A start that comes up signed in (a launch at login too) connects by itself when asked to.
    if (AppPrefs::autoConnect())
        detached(m_app.connStatus()->connect());
}

QCoro::Task<LoginOutcome> AuthController::login(QString phone, QString password) {
    QPointer self(this);
    CustomerApi &api = m_app.customerApi();
    const auto result = co_await api.login(std::move(phone), std::move(password));
    if (self && result.ok()) {
        setState(m_state.copyWith(true, false));
        startSignedInWork();
    }
    // The backend's text wins; an empty one is replaced according to the outcome, so a successful
    // answer without text yields "登录成功".
    QString msg = result.msg();
    if (msg.isEmpty())
        msg = result.ok() ? QStringLiteral("登录成功") : QStringLiteral("登录失败");
    co_return LoginOutcome{msg, result.ok()};
}

QCoro::Task<> AuthController::logout() {
    QPointer self(this);
    // The backend is told first, while the access token is still stored.
    try {
        // One try covers both steps: without a device id the backend request is skipped, and the
        // local sign-out still goes on.
        const QString deviceId = co_await m_app.deviceIdStore()->getOrCreateDeviceId();
        co_await m_app.customerApi().logoutInstance(deviceId);
    } catch (...) {
    }
    ConnectionService &conn = m_app.connectionService();
    try {
        co_await conn.endSession();
    } catch (...) {
    }
    try {
        co_await m_app.tokenStorage()->clear();
    } catch (...) {
        // a store that cannot be written must not keep the user signed in on screen
    }
    m_app.notifCenter()->stop();
    if (self)
        setState(m_state.copyWith(false));
}


void AuthController::signOut() { detached(logout()); }

void AuthController::forceLogout() {
    ConnectionService &conn = m_app.connectionService();
    detached(conn.endSession());
    m_app.notifCenter()->stop();
    // Leaving out the second argument keeps the loading flag as it was.
    setState(m_state.copyWith(false));
}

} // namespace tavro
