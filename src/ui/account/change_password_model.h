#pragma once
// The password dialog: the fields' rules, the request, and the sign-out after a change. It lives as
// long as its dialog; an answer that arrives after it is gone changes nothing, and a request without
// an answer ends the busy state with the no-answer text.
#include "ui/kit/outcome.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantMap>

namespace tavro {

class AppState;

class ChangePasswordModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool busy READ busy NOTIFY changed)
    Q_PROPERTY(QString errorText READ errorText NOTIFY changed)
public:
    explicit ChangePasswordModel(QObject *parent = nullptr);
    ChangePasswordModel(AppState *state, QObject *parent);

    bool busy() const { return m_busy; }
    QString errorText() const { return m_error; }

    // A change that went through closes the dialog, and the caller signs out (logout()); a refusal
    // or failure shows in errorText.
    Q_INVOKABLE QCoro::QmlTask submit(const QString &oldPassword, const QString &newPassword, const QString &confirm);
    QCoro::Task<Outcome> submitTask(QString oldPassword, QString newPassword, QString confirm);
    Q_INVOKABLE void logout();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    bool m_busy = false;
    QString m_error;
};

} // namespace tavro
