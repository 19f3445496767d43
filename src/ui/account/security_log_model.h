#pragma once
// The security log screen's view model: loads the events once when made and on retry; each
// event's time is shown relative to now (the rules are in security_log_view.h).
#include "ui/account/security_log_view.h"
#include <QCoro/QCoroQmlTask>
#include <QObject>
#include <QPointer>
#include <QQmlEngine>
#include <QVariantList>

namespace tavro {

class AppState;

class SecurityLogModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    Q_PROPERTY(QString error READ error NOTIFY changed)
    Q_PROPERTY(QVariantList events READ events NOTIFY changed)
public:
    // Starts the first load at once.
    explicit SecurityLogModel(QObject *parent = nullptr);
    SecurityLogModel(AppState *state, QObject *parent);

    bool loading() const { return m_loading; }
    QString error() const { return m_error; }
    QVariantList events() const;
    const QList<security_log::Event> &eventList() const { return m_events; }

    Q_INVOKABLE QCoro::QmlTask load();
    QCoro::Task<> loadTask();

signals:
    void changed();

private:
    QPointer<AppState> m_state;
    bool m_loading = true;
    QString m_error;
    QList<security_log::Event> m_events;
    quint64 m_generation = 0;
};

} // namespace tavro
