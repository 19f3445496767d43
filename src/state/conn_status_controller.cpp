/*
 * Keeps two records of the status: the one shown to screens and the last one the service reported.
 * Service signals update both, while connect and disconnect write only the shown one ahead of the
 * service's answer. Transitions that deserve a notice are judged on the reported record, so those
 * early writes do not distort them.
 */
#include "state/conn_status_controller.h"
#include "platform/platform.h"

namespace tavro {

ConnStatusController::ConnStatusController(ConnectionService &service, QObject *parent)
    : QObject(parent), m_service(&service) {
    QObject::connect(&service, &ConnectionService::statusChanged, this, [this](ConnStatus s) {
        onStatusChanged(s);
        setState(s);
    });
}

void ConnStatusController::setState(ConnStatus status) {
    // When connect has already shown connecting, the service's own report of it emits nothing
    // more.
    if (status == m_state)
        return;
    const ConnStatus previous = m_state;
    m_state = status;
    emit statusChanged(previous, status);
}

void ConnStatusController::onStatusChanged(ConnStatus s) {
    const ConnStatus p = m_lastStatus;
    m_lastStatus = s;
    if (p == ConnStatus::reconnecting && s == ConnStatus::connected)
        notify(QStringLiteral("海外专线已恢复连接。"));
    // One notice per outage: reconnecting, error, reconnecting, error notifies at the first error
    // only, until a connected report or a user request clears the flag.
    if (s == ConnStatus::error && p == ConnStatus::reconnecting && !m_dropNotified) {
        m_dropNotified = true;
        notify(QStringLiteral("海外专线连接中断，正在持续重试。请检查本地网络。"));
    }
    if (s == ConnStatus::connected)
        m_dropNotified = false;
}

void ConnStatusController::notify(const QString &body) {
    try {
        if (auto n = platform::Platform::get().notifier)
            n->show(QStringLiteral("Tavro Valdor"), body);
    } catch (...) {
    }
}

QCoro::Task<QString> ConnStatusController::connect() {
    QPointer self(this);
    m_dropNotified = false;
    setState(ConnStatus::connecting);
    const auto result = co_await m_service->connect();
    // Tests self first, since m_service is itself a member. Rereading the service's status
    // replaces the early one, which a failed attempt would otherwise leave on screen.
    if (self && m_service)
        setState(m_service->status());
    co_return result.msg().isEmpty() ? QStringLiteral("已请求连接") : result.msg();
}

QCoro::Task<QString> ConnStatusController::disconnect() {
    QPointer self(this);
    m_dropNotified = false;
    setState(ConnStatus::disconnected);
    const auto result = co_await m_service->disconnect();
    if (self && m_service)
        setState(m_service->status());
    co_return result.msg().isEmpty() ? QStringLiteral("已断开") : result.msg();
}

QCoro::Task<QString> ConnStatusController::repair() {
    QPointer self(this);
    m_dropNotified = false;
    // No status is shown ahead here; until the call returns, the screens follow the service's
    // signals.
    const auto result = co_await m_service->repair();
    if (self && m_service)
        setState(m_service->status());
    co_return result.msg().isEmpty() ? QStringLiteral("已请求连接") : result.msg();
}

} // namespace tavro
