#pragma once
// The operating-system firewall guard: rules in the kernel (nftables) or the filtering engine (WFP)
// that hold traffic to the tunnel while the client connects, heals or restarts its core, and that
// stay when the client or the core dies. The policy is data; each platform turns it into its rules
// with a pure function (nft_rules.h, wfp_filters.h) and applies them in one transaction.
#include <QCoro/QCoroTask>
#include <QHostAddress>
#include <QList>
#include <QString>
#include <memory>
#include <optional>

namespace tavro::platform {

namespace guard {

// none: no rules. locked: only the tunnel and what keeps it up. blocked: as locked, without the tunnel.
enum class Mode { none, locked, blocked };
QString modeName(Mode mode); // "none", "locked", "blocked"
std::optional<Mode> modeFromName(const QString &name);

struct Endpoint {
    QHostAddress address;
    quint16 port = 0;
    bool operator==(const Endpoint &) const = default;
};

// The socket mark the core puts on its own connections (route.default_mark of the run
// configuration on Linux); only a process with CAP_NET_ADMIN can set one.
inline constexpr quint32 kCoreMark = 0x7476;
inline constexpr const char *kTunInterface = "tavro-tun";

struct Policy {
    Mode mode = Mode::none;
    QString tunInterface = QString::fromLatin1(kTunInterface);
    QList<Endpoint> server;  // the core's own connection to the exit server
    QList<Endpoint> backend; // the client's own connections to the backend
    bool allowLan = false;   // private ranges reachable (never their DNS)
    // Linux: who the backend permit is for, and the core's mark.
    quint32 clientUid = 0;
    quint32 coreMark = kCoreMark;
    // Windows: the programs the permits are for, and the TUN adapter once the core made it.
    QString coreProgram;
    QString clientProgram;
    quint64 tunLuid = 0;

    bool operator==(const Policy &) const = default;
    // A short stable text of everything above: what is in force is compared by it.
    QString digest() const;
};

// Private IPv4 and IPv6 ranges the customer may reach with allowLan, in CIDR form.
QStringList lanRanges();

} // namespace guard

struct GuardStatus {
    guard::Mode mode = guard::Mode::none; // none: nothing of ours is in force
    QString digest;                       // the digest of the policy in force (empty with none)
};

class FirewallGuard {
public:
    virtual ~FirewallGuard() = default;
    // Replaces whatever of ours is in force by `policy`'s rules in one transaction and reads them
    // back; false when they could not be applied or do not read back as asked. A policy of mode
    // none is clear().
    virtual QCoro::Task<bool> apply(guard::Policy policy) = 0;
    // Removes every rule of ours; true when none is left.
    virtual QCoro::Task<bool> clear() = 0;
    virtual QCoro::Task<GuardStatus> status() = 0;
};

// The facility in use: the native one unless one was injected.
std::shared_ptr<FirewallGuard> firewallGuard();
// Tests and the composition root; nullptr restores the native facility.
void setFirewallGuard(std::shared_ptr<FirewallGuard> guard);
std::shared_ptr<FirewallGuard> makeNativeFirewallGuard();
// Windows: the LUID of the TUN adapter once the core has made it (0 while it does not exist).
// Linux names the interface in the rules and answers 0.
quint64 tunnelInterfaceLuid(const QString &name);

} // namespace tavro::platform
