#pragma once
// The notification-area icon: icon file, tooltip, context menu, click events, balloon messages.
// The native one sits on QSystemTrayIcon; where no system tray exists (offscreen, CI, a desktop
// without a tray host) a headless one keeps the same state in memory so the client behaves alike.
#include <QList>
#include <QObject>
#include <QString>
#include <memory>

namespace tavro::platform {

struct TrayMenuItem {
    QString key;   // empty for a separator
    QString label;
    bool separator = false;
    bool enabled = true;
    bool operator==(const TrayMenuItem &) const = default;
};

class TrayFacility : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    ~TrayFacility() override = default;

    // Whether an icon is really drawn in a system tray (false for the headless one).
    virtual bool isSystemTray() const = 0;
    virtual void setIcon(const QString &path) = 0;
    virtual void setToolTip(const QString &text) = 0;
    virtual void setMenu(const QList<TrayMenuItem> &items) = 0;
    // Opens the context menu at the pointer (a no-op where the system opens it itself).
    virtual void popUpMenu() = 0;
    // A balloon message from the icon (the Windows desktop notification).
    virtual void showMessage(const QString &title, const QString &body) = 0;
    // Removes the icon for good; later calls change nothing visible.
    virtual void destroy() = 0;

    // What was last set, for the automation channel and tests.
    virtual QString iconPath() const = 0;
    virtual QString toolTip() const = 0;
    virtual QList<TrayMenuItem> menu() const = 0;
    virtual bool isDestroyed() const = 0;

signals:
    void primaryPressed();
    void secondaryPressed();
    void menuItemClicked(const QString &key);
};

// Keeps the tray's state in memory and draws nothing; tests drive its signals directly.
class HeadlessTrayFacility final : public TrayFacility {
    Q_OBJECT
public:
    using TrayFacility::TrayFacility;
    bool isSystemTray() const override { return false; }
    void setIcon(const QString &path) override;
    void setToolTip(const QString &text) override;
    void setMenu(const QList<TrayMenuItem> &items) override;
    void popUpMenu() override;
    void showMessage(const QString &title, const QString &body) override;
    void destroy() override;
    QString iconPath() const override { return m_icon; }
    QString toolTip() const override { return m_toolTip; }
    QList<TrayMenuItem> menu() const override { return m_menu; }
    bool isDestroyed() const override { return m_destroyed; }

    int popUpCount() const { return m_popUps; }
    int iconSetCount() const { return m_iconSets; }
    QList<QPair<QString, QString>> messages() const { return m_messages; }

private:
    QString m_icon;
    QString m_toolTip;
    QList<TrayMenuItem> m_menu;
    QList<QPair<QString, QString>> m_messages;
    int m_popUps = 0;
    int m_iconSets = 0;
    bool m_destroyed = false;
};

// The process's tray: the native QSystemTrayIcon one when a QApplication runs and a system tray is
// available, else the headless one. Created on first use; tests inject their own.
std::shared_ptr<TrayFacility> trayFacility();
void setTrayFacility(std::shared_ptr<TrayFacility> facility);
std::shared_ptr<TrayFacility> makeNativeTrayFacility();

} // namespace tavro::platform
