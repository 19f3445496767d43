#pragma once
// Moments when a tunnel that is up may have lost its path before any probe failed: the machine woke
// from sleep, or the default route changed (another Wi-Fi, a cable plugged in). Linux: logind's
// PrepareForSleep(false) on the system bus and rtnetlink route messages of the main table; Windows:
// WM_POWERBROADCAST resume and NotifyRouteChange2. Routes of the tunnel's own adapter never count.
#include <QObject>
#include <memory>

namespace tavro::platform {

class NetworkEvents : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

signals:
    void resumed();
    void defaultRouteChanged();
};

// The platform's watcher; one that never signals where it cannot watch (no system bus, no netlink).
std::unique_ptr<NetworkEvents> makeNativeNetworkEvents();

} // namespace tavro::platform
