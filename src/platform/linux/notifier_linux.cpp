/*
 * Shows desktop notifications by calling the session bus service; setup only stores the
 * application name sent with each one, and a default name serves until then.
 */
#include "platform/platform.h"
#include <QDBusConnection>
#include <QDBusInterface>
#include <QDBusPendingCall>
#include <QVariantMap>

namespace tavro::platform {
namespace {
// org.freedesktop.Notifications over the session bus; without a bus the notification is lost.
class DBusNotifier final : public Notifier {
public:
    QCoro::Task<> setup(QString appName) override {
        m_appName = appName;
        co_return;
    }
    void show(const QString &title, const QString &body) override {
        auto bus = QDBusConnection::sessionBus();
        if (!bus.isConnected())
            return;
        QDBusInterface iface(QStringLiteral("org.freedesktop.Notifications"), QStringLiteral("/org/freedesktop/Notifications"),
                             QStringLiteral("org.freedesktop.Notifications"), bus);
        // The call is sent without waiting for a reply, so a slow service does not hold up the
        // caller. The 0 asks for a new notification rather than replacing one, and -1 leaves the
        // display time to the service.
        iface.asyncCall(QStringLiteral("Notify"), m_appName, 0u, QString(), title, body, QStringList(), QVariantMap(), -1);
    }

private:
    QString m_appName = QStringLiteral("Tavro Valdor");
};
} // namespace

std::shared_ptr<Notifier> makeNativeNotifier() { return std::make_shared<DBusNotifier>(); }

} // namespace tavro::platform
