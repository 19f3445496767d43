// Linux: logind announces sleep and wake-up with PrepareForSleep(bool) on the system bus (the bus
// named by DBUS_SYSTEM_BUS_ADDRESS, as every D-Bus client reads it); route changes arrive as
// rtnetlink messages on a socket subscribed to the route groups.
#include "platform/firewall_guard.h"
#include "platform/network_events.h"
#include <QDBusConnection>
#include <QSocketNotifier>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

namespace tavro::platform {
namespace {

// Joins two independent sources into the signals resumed and defaultRouteChanged. If the route
// socket cannot be set up, the object still reports wake-ups and only the route signal stays
// silent.
class LinuxNetworkEvents : public NetworkEvents {
    Q_OBJECT
public:
    LinuxNetworkEvents() {
        QDBusConnection::systemBus().connect(QStringLiteral("org.freedesktop.login1"), QStringLiteral("/org/freedesktop/login1"),
                                             QStringLiteral("org.freedesktop.login1.Manager"),
                                             QStringLiteral("PrepareForSleep"), this, SLOT(onPrepareForSleep(bool)));
        // Non-blocking mode lets readRoutes drain the socket and stop when it is empty instead of
        // hanging the event loop; close-on-exec keeps programs started by the client from
        // inheriting it.
        m_fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC | SOCK_NONBLOCK, NETLINK_ROUTE);
        if (m_fd < 0)
            return;
        sockaddr_nl address{};
        address.nl_family = AF_NETLINK;
        address.nl_groups = RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_ROUTE;
        if (::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
            ::close(m_fd);
            m_fd = -1;
            return;
        }
        m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
        connect(m_notifier, &QSocketNotifier::activated, this, &LinuxNetworkEvents::readRoutes);
    }
    ~LinuxNetworkEvents() override {
        if (m_fd >= 0)
            ::close(m_fd);
    }

private slots:
    void onPrepareForSleep(bool goingToSleep) {
        // logind sends true before sleep and false after waking; only the second matters here.
        if (!goingToSleep)
            emit resumed();
    }

private:
    void readRoutes() {
        // Looked up on every call because the tunnel interface comes and goes and gets a new index
        // each time; 0 means it does not exist now.
        const unsigned tun = if_nametoindex(guard::kTunInterface);
        // Collects the whole burst of messages, so several route changes waiting together lead to
        // one signal.
        bool changed = false;
        alignas(nlmsghdr) char buffer[16384];
        for (;;) {
            const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            int left = int(n);
            for (auto *h = reinterpret_cast<nlmsghdr *>(buffer); NLMSG_OK(h, left); h = NLMSG_NEXT(h, left)) {
                if (h->nlmsg_type != RTM_NEWROUTE && h->nlmsg_type != RTM_DELROUTE)
                    continue;
                const auto *route = static_cast<const rtmsg *>(NLMSG_DATA(h));
                // The default route of the main table; the core's own routes live in tables of its own.
                if (route->rtm_dst_len != 0 || route->rtm_table != RT_TABLE_MAIN)
                    continue;
                // A default route through the tunnel is the client's own doing, not a change of
                // the network underneath, so it must not raise the signal.
                if (tun != 0 && outputInterface(h, route) == tun)
                    continue;
                changed = true;
            }
        }
        if (changed)
            emit defaultRouteChanged();
    }

    // Walks the attributes after the route header until it meets the output interface. A route
    // without one gives 0, which cannot equal an existing tunnel's index, so readRoutes counts it
    // as a change.
    static unsigned outputInterface(const nlmsghdr *h, const rtmsg *route) {
        int length = int(RTM_PAYLOAD(h));
        for (auto *a = RTM_RTA(route); RTA_OK(a, length); a = RTA_NEXT(a, length))
            if (a->rta_type == RTA_OIF && RTA_PAYLOAD(a) >= sizeof(int))
                return *static_cast<const unsigned *>(RTA_DATA(a));
        return 0;
    }

    int m_fd = -1;
    QSocketNotifier *m_notifier = nullptr;
};

} // namespace

std::unique_ptr<NetworkEvents> makeNativeNetworkEvents() { return std::make_unique<LinuxNetworkEvents>(); }

} // namespace tavro::platform

#include "network_events_linux.moc"
