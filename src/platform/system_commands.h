#pragma once
// The operating-system commands around the proxy core: administrator check, finding and killing
// this client's leftover cores, disabling a leftover TUN adapter. A leftover core is a process run
// from the sidecar file by this user (Linux) or in this session (Windows); another product's or
// user's sing-box is left alone. Windows runs `net session`, walks a Toolhelp process snapshot and
// ends matches with TerminateProcess, and runs `netsh interface set interface name=tavro-tun
// admin=disabled`; Linux checks root or CAP_NET_ADMIN, scans /proc, sends SIGKILL and runs
// `ip link set tavro-tun down`.
#include <QCoro/QCoroTask>
#include <QDir>
#include <QString>
#include <QtGlobal>
#include <memory>
#include <vector>

namespace tavro::platform {

class SystemCommands {
public:
    virtual ~SystemCommands() = default;
    // True exactly when the process may create the TUN adapter; false on any error.
    virtual QCoro::Task<bool> isElevated() = 0;
    // True when one of this client's cores (see above) runs; false on any error.
    virtual QCoro::Task<bool> coreProcessExists() = 0;
    // Forcefully ends each of those cores; errors are ignored.
    virtual QCoro::Task<> killCoreProcesses() = 0;
    // Disables the adapter `tavro-tun` left behind by an earlier core; outcome ignored.
    virtual QCoro::Task<> disableTunAdapter() = 0;
};

// Whether two Windows paths name the same file as Windows spells names: any letter case, `/` or `\`
// as separator, doubled separators and `.` steps ignored. Pure, so it is tested off Windows too.
inline bool sameWindowsPath(const QString &a, const QString &b) {
    const auto normal = [](QString path) { return QDir::cleanPath(path.replace(QLatin1Char('\\'), QLatin1Char('/'))); };
    return normal(a).compare(normal(b), Qt::CaseInsensitive) == 0;
}

// True when the TCP listener on 127.0.0.1:`port` is process `pid`'s own socket (and nothing else
// could take a connection there). Linux reads /proc, Windows the system's TCP table.
bool controlListenerIsOwn(quint16 port, qint64 pid);

// One row of the system's table of listening IPv4 sockets.
struct TcpListener {
    quint32 address = 0; // host order: 0x7F000001 is 127.0.0.1, 0 any address
    quint16 port = 0;
    qint64 pid = 0;
};
// The rule behind controlListenerIsOwn on a table: some listener would take a connection to
// 127.0.0.1:`port`, and every such listener is `pid`'s. Pure, so it is tested off Windows too.
bool loopbackListenersOwnedBy(const std::vector<TcpListener> &table, quint16 port, qint64 pid);

// The facility in use: the native one unless one was injected.
std::shared_ptr<SystemCommands> systemCommands();
// Tests and the composition root; nullptr restores the native facility.
void setSystemCommands(std::shared_ptr<SystemCommands> commands);
std::shared_ptr<SystemCommands> makeNativeSystemCommands();

} // namespace tavro::platform
