#pragma once
// The operating-system commands around the proxy core: administrator check, finding and killing
// running cores by executable name, disabling a leftover TUN adapter. Windows runs exactly
// `net session`, `tasklist /FI "IMAGENAME eq sing-box.exe"`, `taskkill /F /IM sing-box.exe` and
// `netsh interface set interface name=tavro-tun admin=disabled`; Linux checks root or CAP_NET_ADMIN,
// scans /proc, kills by name and runs `ip link set tavro-tun down`.
#include <QCoro/QCoroTask>
#include <QtGlobal>
#include <memory>

namespace tavro::platform {

class SystemCommands {
public:
    virtual ~SystemCommands() = default;
    // True exactly when the process may create the TUN adapter; false on any error.
    virtual QCoro::Task<bool> isElevated() = 0;
    // True when a process of the core's executable name runs; false on any error.
    virtual QCoro::Task<bool> coreProcessExists() = 0;
    // Forcefully ends every running core of that name; errors are ignored.
    virtual QCoro::Task<> killCoreProcesses() = 0;
    // Disables the adapter `tavro-tun` left behind by an earlier core; outcome ignored.
    virtual QCoro::Task<> disableTunAdapter() = 0;
};

// True when the TCP listener on 127.0.0.1:`port` is process `pid`'s own socket (and nothing else
// could take a connection there). Linux reads /proc; where the system cannot tell, true.
bool controlListenerIsOwn(quint16 port, qint64 pid);

// The facility in use: the native one unless one was injected.
std::shared_ptr<SystemCommands> systemCommands();
// Tests and the composition root; nullptr restores the native facility.
void setSystemCommands(std::shared_ptr<SystemCommands> commands);
std::shared_ptr<SystemCommands> makeNativeSystemCommands();

} // namespace tavro::platform
