#pragma once
// The notification-area icon and what closing the main window means. The tunnel keeps running
// when the window closes, so by default closing hides it to the tray; the icon then carries the
// connection status (colour and tooltip), an unread marker, and a small menu.
#include "service/tunnel/connection_service.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

namespace tavro {

namespace platform {
class TrayFacility;
class WindowFacility;
} // namespace platform

class TrayService : public QObject {
    Q_OBJECT
public:
    // A bound action. Bind a plain callable that starts a member or free coroutine (a coroutine
    // lambda would lose its captures at its first suspension).
    using Action = std::function<QCoro::Task<>()>;

    struct Options {
        QString assetsDir;  // holds tray/<name>.ico; empty: the application's assets
        QString supportDir; // empty: platform::supportDir()
        std::shared_ptr<platform::TrayFacility> tray;     // null: platform::trayFacility()
        std::shared_ptr<platform::WindowFacility> window; // null: platform::windowFacility()
    };

    enum class IconColour { gray, green, yellow };

    // The one instance of the process, created on first use with the platform's facilities.
    static TrayService &instance();
    explicit TrayService(Options options, QObject *parent = nullptr);
    ~TrayService() override;

    // Extracts the icons, shows the gray icon, tooltip and menu, and takes over window closing.
    // Runs once; later calls do nothing.
    QCoro::Task<> init();
    void bindActions(Action exitAction, Action toggleAction);
    // Run a bound action (nothing when unbound).
    QCoro::Task<> runExitAction();
    QCoro::Task<> runToggleAction();
    bool actionsBound() const { return bool(m_exitAction) && bool(m_toggleAction); }
    // Shows a status with its icon, tooltip and menu. Does nothing before init.
    QCoro::Task<> updateTray(ConnStatus status, std::optional<QString> exitAddress);
    // The unread marker: switches to the dot variant of the current colour. Does nothing before init.
    QCoro::Task<> setUnread(bool flag);
    // The user asked to close the window.
    QCoro::Task<> onWindowClose();

    // Removes the tray icon (the exit path).
    void destroyIcon();
    // Destroys the main window, which ends the process.
    void destroyWindow();

    // The close-to-tray preference (close_to_tray in app_prefs.json; true when unset or unreadable).
    static QCoro::Task<bool> getCloseToTray();
    static QCoro::Task<> setCloseToTray(bool value);

    static QString toolTipFor(ConnStatus status, const std::optional<QString> &exitAddress, bool unread);
    static IconColour colourFor(ConnStatus status);
    static QString toggleLabelFor(ConnStatus status);

    bool isInitialized() const { return m_initialized; }
    ConnStatus lastStatus() const { return m_lastStatus; }
    // The exit address last given to updateTray ("" for none).
    QString lastExitIp() const { return m_lastExitIp; }
    bool hasUnread() const { return m_hasUnread; }
    // The extracted icon of a colour (dot variant or plain); empty when its extraction failed.
    QString iconPath(IconColour colour, bool dot) const;
    platform::TrayFacility &tray() const { return *m_tray; }
    platform::WindowFacility &window() const { return *m_window; }
    QString flagFilePath() const;

private:
    struct IconPaths {
        std::optional<QString> gray, green, yellow, grayDot, greenDot, yellowDot;
    };

    IconPaths extractIcons();
    std::optional<QString> extractIfNeeded(const QString &name);
    std::optional<QString> chooseIcon(ConnStatus status) const;
    void setMenuFor(ConnStatus status);
    void notifyMinimizedOnce();
    void onMenuItem(const QString &key);
    void runAction(const Action &action);

    Options m_options;
    std::shared_ptr<platform::TrayFacility> m_tray;
    std::shared_ptr<platform::WindowFacility> m_window;
    Action m_exitAction;
    Action m_toggleAction;
    IconPaths m_icons;
    bool m_initialized = false;
    ConnStatus m_lastStatus = ConnStatus::disconnected;
    QString m_lastExitIp;
    bool m_hasUnread = false;
};

} // namespace tavro
