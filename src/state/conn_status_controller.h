#pragma once
// The screens' view of the connection status: mirrors the service's status stream, offers connect
// and disconnect returning a text for a transient message, and announces recoveries and drops.
#include "service/tunnel/connection_service.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>

namespace tavro {

class ConnStatusController : public QObject {
    Q_OBJECT
    Q_PROPERTY(int status READ statusValue NOTIFY statusChanged)
    Q_PROPERTY(QString label READ label NOTIFY statusChanged)
    Q_PROPERTY(QString name READ name NOTIFY statusChanged)
public:
    explicit ConnStatusController(ConnectionService &service, QObject *parent = nullptr);

    ConnStatus status() const { return m_state; }
    int statusValue() const { return int(m_state); }
    QString label() const { return tavro::label(m_state); }
    QString name() const { return tavro::statusName(m_state); }
    ConnectionService &service() const { return *m_service; }

    QCoro::Task<QString> connect();
    QCoro::Task<QString> disconnect();
    // The diagnosis screen's one-click repair (the service's repair); yields the result's message,
    // or "已请求连接" when it is empty.
    QCoro::Task<QString> repair();

signals:
    // (previous, current); every change of the shown status.
    void statusChanged(tavro::ConnStatus previous, tavro::ConnStatus current);

private:
    void onStatusChanged(ConnStatus status);
    void notify(const QString &body);
    void setState(ConnStatus status);

    QPointer<ConnectionService> m_service;
    ConnStatus m_state = ConnStatus::disconnected;
    ConnStatus m_lastStatus = ConnStatus::disconnected;
    bool m_dropNotified = false;
};

} // namespace tavro
