#pragma once
// Whether the user is signed in (an access token is stored), and sign-in, sign-out and the forced
// sign-out after a failed token refresh. Signing in starts the core prewarm and the notification
// poller; signing out stops them.
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

namespace tavro {

class AppState;

struct AuthState {
    bool loading = true;
    bool loggedIn = false;
    AuthState copyWith(bool newLoggedIn, std::optional<bool> newLoading = std::nullopt) const {
        return AuthState{newLoading.value_or(loading), newLoggedIn};
    }
};

struct LoginOutcome {
    QString msg;
    bool ok = false;
};

class AuthController : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY stateChanged)
    Q_PROPERTY(bool loggedIn READ loggedIn NOTIFY stateChanged)
public:
    // Starts _bootstrap at once.
    explicit AuthController(AppState &state, QObject *parent = nullptr);

    const AuthState &state() const { return m_state; }
    bool loading() const { return m_state.loading; }
    bool loggedIn() const { return m_state.loggedIn; }

    // A failure without an answer (ApiError) reaches the caller.
    QCoro::Task<LoginOutcome> login(QString phone, QString password);
    // Never fails.
    QCoro::Task<> logout();
    // A screen's sign-out button: logout without awaiting it.
    Q_INVOKABLE void signOut();
    void forceLogout();

signals:
    void stateChanged();

private:
    QCoro::Task<> bootstrap();
    void setState(AuthState state);
    void startSignedInWork();

    AppState &m_app;
    AuthState m_state;
};

} // namespace tavro
