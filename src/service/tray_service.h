#pragma once
// The tray: close-to-tray preference, the two actions bound by the authentication gate, the unread
// marker reported by the notification center and the status shown by the status controller.
#include <QCoro/QCoroTask>
#include <QString>
#include <functional>

namespace tavro {

enum class ConnStatus;

class TrayService {
public:
    using Action = std::function<QCoro::Task<>()>;

    static TrayService &instance();

    static QCoro::Task<bool> getCloseToTray();
    static QCoro::Task<> setCloseToTray(bool value);

    // The gate's quit and connect/disconnect actions (run from the tray menu).
    void bindActions(Action exitAction, Action toggleAction);
    QCoro::Task<> runExitAction();
    QCoro::Task<> runToggleAction();
    bool actionsBound() const { return bool(m_exitAction) && bool(m_toggleAction); }

    // The marker for news (unread notifications or an update offer).
    void setUnread(bool unread);
    bool hasUnread() const { return m_hasUnread; }

    // The status and exit address the icon and tooltip show.
    void updateTray(ConnStatus status, const QString &exitIp);
    ConnStatus lastStatus() const;
    QString lastExitIp() const { return m_lastExitIp; }

private:
    TrayService() = default;
    Action m_exitAction;
    Action m_toggleAction;
    bool m_hasUnread = false;
    int m_lastStatus = 0;
    QString m_lastExitIp;
};

} // namespace tavro
