#pragma once
// The sign-in screen's logic: validation, the busy state, the sign-in through the authentication
// controller and the message to show. The page only binds and forwards taps.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QCoro/QCoroTask>
#include <QObject>
#include <QQmlEngine>
#include <QString>

namespace tavro {

class LoginPageModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(QString phone READ phone WRITE setPhone NOTIFY phoneChanged)
    Q_PROPERTY(QString password READ password WRITE setPassword NOTIFY passwordChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    Q_PROPERTY(bool obscure READ obscure WRITE setObscure NOTIFY obscureChanged)
public:
    explicit LoginPageModel(QObject *parent = nullptr) : QObject(parent) {}

    QString phone() const { return m_phone; }
    void setPhone(const QString &v) { if (v != m_phone) { m_phone = v; emit phoneChanged(); } }
    QString password() const { return m_password; }
    void setPassword(const QString &v) { if (v != m_password) { m_password = v; emit passwordChanged(); } }
    bool busy() const { return m_busy; }
    bool obscure() const { return m_obscure; }
    void setObscure(bool v) { if (v != m_obscure) { m_obscure = v; emit obscureChanged(); } }

    Q_INVOKABLE void toggleObscure() { setObscure(!m_obscure); }
    // The "登录" button. A refusal or failure comes back as the outcome's text; on success the
    // screen is gone before the answer returns, so nothing is shown.
    Q_INVOKABLE QCoro::QmlTask signIn();
    QCoro::Task<Outcome> signInTask();

signals:
    void phoneChanged();
    void passwordChanged();
    void busyChanged();
    void obscureChanged();

private:
    void setBusy(bool v) { if (v != m_busy) { m_busy = v; emit busyChanged(); } }

    QString m_phone;
    QString m_password;
    bool m_busy = false;
    bool m_obscure = true;
};

} // namespace tavro
