// The notification-area icon on QSystemTrayIcon (Windows shell tray, StatusNotifierItem on Linux).
#include "platform/tray_facility.h"
#include <QApplication>
#include <QIcon>
#include <QMenu>
#include <QPointer>
#include <QSystemTrayIcon>

namespace tavro::platform {
namespace {

class QtTrayFacility final : public TrayFacility {
public:
    QtTrayFacility() : m_icon(new QSystemTrayIcon), m_menuWidget(new QMenu) {
        // The menu is attached once and refilled, so the system opens it on a secondary press.
        m_icon->setContextMenu(m_menuWidget.get());
        // The icon and its menu must go while the platform integration still exists.
        connect(qApp, &QCoreApplication::aboutToQuit, this, [this] { release(); });
        connect(m_icon.get(), &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
            if (reason == QSystemTrayIcon::Trigger)
                emit primaryPressed();
            else if (reason == QSystemTrayIcon::Context)
                emit secondaryPressed();
        });
    }

    bool isSystemTray() const override { return true; }

    void setIcon(const QString &path) override {
        if (m_destroyed)
            return;
        m_iconPath = path;
        m_icon->setIcon(QIcon(path));
        m_icon->show();
    }
    void setToolTip(const QString &text) override {
        if (m_destroyed)
            return;
        m_toolTip = text;
        m_icon->setToolTip(text);
    }
    void setMenu(const QList<TrayMenuItem> &items) override {
        if (m_destroyed)
            return;
        m_items = items;
        m_menuWidget->clear();
        for (const auto &item : items) {
            if (item.separator) {
                m_menuWidget->addSeparator()->setEnabled(false);
                continue;
            }
            auto *action = m_menuWidget->addAction(item.label);
            action->setEnabled(item.enabled);
            const QString key = item.key;
            connect(action, &QAction::triggered, this, [this, key] { emit menuItemClicked(key); });
        }
    }
    // The context menu is attached to the icon; the system shows it on the secondary press.
    void popUpMenu() override {}
    void showMessage(const QString &title, const QString &body) override {
        if (!m_destroyed)
            m_icon->showMessage(title, body, QSystemTrayIcon::Information);
    }
    void destroy() override {
        if (m_destroyed)
            return;
        m_destroyed = true;
        m_icon->hide();
    }
    ~QtTrayFacility() override { release(); }
    QString iconPath() const override { return m_iconPath; }
    QString toolTip() const override { return m_toolTip; }
    QList<TrayMenuItem> menu() const override { return m_items; }
    bool isDestroyed() const override { return m_destroyed; }

private:
    void release() {
        m_destroyed = true;
        m_icon.reset();
        m_menuWidget.reset();
    }

    std::unique_ptr<QSystemTrayIcon> m_icon;
    std::unique_ptr<QMenu> m_menuWidget; // a top-level widget: no QObject parent
    QString m_iconPath;
    QString m_toolTip;
    QList<TrayMenuItem> m_items;
    bool m_destroyed = false;
};

} // namespace

std::shared_ptr<TrayFacility> makeNativeTrayFacility() {
    // QSystemTrayIcon and QMenu are widgets: they need a QApplication and a tray host.
    if (qobject_cast<QApplication *>(QCoreApplication::instance()) && QSystemTrayIcon::isSystemTrayAvailable())
        return std::make_shared<QtTrayFacility>();
    return std::make_shared<HeadlessTrayFacility>();
}

} // namespace tavro::platform
