// The state half of the tray service: bound actions, unread marker, last shown status. The icon
// and menu drawing build on these.
#include "service/connection_service.h"
#include "service/tray_service.h"

namespace tavro {

TrayService &TrayService::instance() {
    static TrayService tray;
    return tray;
}

void TrayService::bindActions(Action exitAction, Action toggleAction) {
    m_exitAction = std::move(exitAction);
    m_toggleAction = std::move(toggleAction);
}

QCoro::Task<> TrayService::runExitAction() {
    if (m_exitAction)
        co_await m_exitAction();
}

QCoro::Task<> TrayService::runToggleAction() {
    if (m_toggleAction)
        co_await m_toggleAction();
}

void TrayService::setUnread(bool unread) { m_hasUnread = unread; }

void TrayService::updateTray(ConnStatus status, const QString &exitIp) {
    m_lastStatus = int(status);
    m_lastExitIp = exitIp;
}

ConnStatus TrayService::lastStatus() const { return ConnStatus(m_lastStatus); }

} // namespace tavro
