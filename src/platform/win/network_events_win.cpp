// Windows: the resume arrives as WM_POWERBROADCAST (PBT_APMRESUMEAUTOMATIC) at the application's
// top-level windows; route changes through NotifyRouteChange2, whose callback runs on a system
// thread and is handed over to ours.
#include "platform/firewall_guard.h"
#include "platform/network_events.h"
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>
// Winsock's address types first: the route-change declarations are made only when they are known.
// clang-format off
#include <winsock2.h>
#include <ws2ipdef.h>
#include <windows.h>
#include <iphlpapi.h>
#include <netioapi.h>
// clang-format on

namespace tavro::platform {
namespace {

class WinNetworkEvents : public NetworkEvents, public QAbstractNativeEventFilter {
public:
    WinNetworkEvents() {
        QCoreApplication::instance()->installNativeEventFilter(this);
        if (NotifyRouteChange2(AF_UNSPEC, &WinNetworkEvents::onRouteChange, this, FALSE, &m_routeHandle) != NO_ERROR)
            m_routeHandle = nullptr;
    }
    ~WinNetworkEvents() override {
        // Returns once no callback runs any more, so none reaches a destroyed object.
        if (m_routeHandle)
            CancelMibChangeNotify2(m_routeHandle);
        if (auto *app = QCoreApplication::instance())
            app->removeNativeEventFilter(this);
    }

    bool nativeEventFilter(const QByteArray &type, void *message, qintptr *) override {
        if (type != "windows_generic_MSG")
            return false;
        const MSG *msg = static_cast<const MSG *>(message);
        if (msg->message == WM_POWERBROADCAST && msg->wParam == PBT_APMRESUMEAUTOMATIC)
            QMetaObject::invokeMethod(this, [this] { emit resumed(); }, Qt::QueuedConnection);
        return false;
    }

private:
    static void WINAPI onRouteChange(PVOID context, PMIB_IPFORWARD_ROW2 row, MIB_NOTIFICATION_TYPE) {
        auto *self = static_cast<WinNetworkEvents *>(context);
        if (!row || row->DestinationPrefix.PrefixLength != 0)
            return;
        // The core's default routes through the tunnel adapter are ours, not a change of network.
        const quint64 tun = tunnelInterfaceLuid(QString::fromLatin1(guard::kTunInterface));
        if (tun != 0 && row->InterfaceLuid.Value == tun)
            return;
        QMetaObject::invokeMethod(self, [self] { emit self->defaultRouteChanged(); }, Qt::QueuedConnection);
    }

    HANDLE m_routeHandle = nullptr;
};

} // namespace

std::unique_ptr<NetworkEvents> makeNativeNetworkEvents() { return std::make_unique<WinNetworkEvents>(); }

} // namespace tavro::platform
