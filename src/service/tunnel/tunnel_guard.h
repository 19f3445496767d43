#pragma once
// Keeps the operating-system guard in step with the connection: locked while a session connects,
// runs or heals; blocked once it failed closed; none after the user's disconnect, a sign-out or
// "解除锁定". The last mode is written to guard_state.json, so a start after a crash knows that the
// rules it finds in the kernel are ours and were meant to hold.
#include "platform/firewall_guard.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

namespace tavro {

class TunnelGuard : public QObject {
    Q_OBJECT
public:
    using Mode = platform::guard::Mode;

    // enabled false: every call succeeds and changes nothing (development builds without
    // TAVRO_GUARD=on). facility null: the platform's.
    explicit TunnelGuard(bool enabled, std::shared_ptr<platform::FirewallGuard> facility = {},
                         QObject *parent = nullptr);

    // Release builds always guard; development builds only with TAVRO_GUARD=on, so that a test or
    // a demo run on a developer's machine never locks that machine.
    static bool enabledByBuild();
    bool enabled() const { return m_enabled; }

    // Resolves the exit server's host and the backend's before the guard locks (the rules name
    // addresses). A backend that cannot be resolved keeps the addresses of the last good one.
    QCoro::Task<> prepare(QString serverHost, quint16 serverPort);
    // The resolved exit server address, if any (the core is then pointed at it).
    std::optional<QString> serverAddress() const;

    void setAllowLan(bool on) { m_allowLan = on; }

    // Applies the mode's policy (serialised: a later call wins) and records it; false when the
    // rules could not be applied or did not read back as asked.
    QCoro::Task<bool> set(Mode mode);
    // Applies the current mode again once the core is up: on Windows the tunnel permit names the
    // TUN adapter, which exists only then. Nothing changes where the policy is the same.
    QCoro::Task<bool> refresh();
    Mode mode() const { return m_mode; }

    // At start: rules of ours in force while the last recorded mode was not none mean the client
    // or the machine went down mid-session — switch them to blocked and answer true. Leftover
    // rules without such a record are removed.
    QCoro::Task<bool> reconcileAtStart();

    platform::guard::Policy policyFor(Mode mode) const;
    static QString stateFilePath();

private:
    void recordMode(Mode mode);
    void restoreBackend(); // the backend endpoints the last run recorded
    static std::optional<Mode> recordedMode();

    bool m_enabled;
    std::shared_ptr<platform::FirewallGuard> m_facility;
    QList<platform::guard::Endpoint> m_server;
    QList<platform::guard::Endpoint> m_backend;
    QString m_backendHost;
    bool m_allowLan = false;
    Mode m_mode = Mode::none;
    std::optional<platform::guard::Policy> m_applied;
    std::optional<platform::guard::Policy> m_wanted;
    bool m_applying = false;
};

} // namespace tavro
