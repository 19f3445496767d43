#pragma once
// The single owner of the tunnel's state as the user sees it: fetches and caches the connection
// profile, has the runner start the core, steers the core's selector and declares the tunnel up
// only once an exit-IP probe through it answers. Whatever cannot be confirmed fails closed: the
// selector goes to `block`. While connected a health check, reconnects and re-heals keep the tunnel
// honest, and traffic polling turns the core's counters into rates.
#include "api/api_result.h"
#include "model/profile.h"
#include "service/tunnel/clash_api.h"
#include "service/tunnel/singbox_runner.h"
#include "service/tunnel/tunnel_guard.h"
#include <QUrl>
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

class QTimer;

namespace tavro {

class CustomerApi;
class DeviceIdStore;

enum class ConnStatus { disconnected, connecting, connected, reconnecting, error };
// The display label of a status ("未连接", "连接中", "已连接", "正在重连…", "连接异常").
QString label(ConnStatus status);
// "disconnected", "connecting", ... (logs and tests).
QString statusName(ConnStatus status);

enum class EgressVerdict { ok, reheal, unknown };
// "EgressVerdict.ok", "EgressVerdict.reheal", "EgressVerdict.unknown".
QString verdictText(EgressVerdict verdict);

// Every delay and time-out of the connection service, with the product's values as defaults.
struct ConnectionServiceTiming {
    using ms = std::chrono::milliseconds;
    // Between the probe rounds of connect, re-establish and re-heal (also after the last miss).
    std::vector<ms> probeDelays{ms(300), ms(500), ms(800), ms(1000), ms(1500), ms(2000), ms(2000), ms(2000)};
    // Before each of the five reconnect attempts.
    std::vector<ms> reconnectPauses{ms(1000), ms(2000), ms(4000), ms(8000), ms(16000)};
    ms healthInterval{6000};
    ms trafficInterval{1000};
    ms concurrentProbeTimeout{2000}; // each endpoint, both at once (connect)
    ms sequentialProbeTimeout{8000}; // each endpoint, one after the other (health, heal)
    // Shutdown lets a core start in flight finish (so its process is stopped too), then gives
    // the running sequences this long to leave.
    ms shutdownStartWait{35000};
    ms shutdownGrace{3000};
    // After a wake-up or a change of default route, before the exit is verified again.
    ms pathSettle{5000};
};

struct ConnectionServiceSettings {
    QUrl probeTraceUrl; // empty: BuildConfig::probeTraceUrl()
    QUrl probeEchoUrl;  // empty: BuildConfig::probeEchoUrl()
    std::optional<bool> guardEnabled; // absent: TunnelGuard::enabledByBuild()
    std::shared_ptr<platform::FirewallGuard> guardFacility; // null: the platform's
};

class ConnectionService : public QObject {
    Q_OBJECT
public:
    using ms = std::chrono::milliseconds;

    using Timing = ConnectionServiceTiming;
    using Settings = ConnectionServiceSettings;

    // deviceIdStore null: the service makes its own over the platform's secure store. runner null:
    // the service makes its own with default timing.
    ConnectionService(CustomerApi *api, std::shared_ptr<DeviceIdStore> deviceIdStore = {},
                      Timing timing = {}, std::unique_ptr<SingboxRunner> runner = {},
                      Settings settings = {}, QObject *parent = nullptr);
    ~ConnectionService() override;

    ConnStatus status() const { return m_status; }
    const QString &exitIp() const { return m_exitIp; }
    const QString &lastError() const { return m_lastError; }
    const std::optional<ConnectionProfile> &profile() const { return m_profile; }
    const std::optional<EgressIdentity> &egressIdentity() const { return m_egressIdentity; }
    EgressVerdict egressVerdict() const { return m_egressVerdict; }
    const std::optional<QDateTime> &lastRehealAt() const { return m_lastRehealAt; }
    const Traffic &traffic() const { return m_traffic; }
    SingboxRunner &singboxRunner() const { return *m_runner; }
    bool isCoreStarting() const;
    int healthMisses() const { return m_healthMisses; }
    const Timing &timing() const { return m_timing; }
    bool streamsOpen() const { return m_streamsOpen; }

    // Never fails by error: every outcome is a Result (ok "已连接", or the failure's text and code).
    QCoro::Task<Result<NoData>> connect();
    // Always ok "已断开"; the core stays running on `direct` and the guard is lifted.
    QCoro::Task<Result<NoData>> disconnect();
    // Sign-out: disconnect, stop the core (its run configuration goes with it) and forget the
    // profile, so that the next account never inherits this one's core.
    QCoro::Task<> endSession();
    // At start: an earlier run that ended mid-session left the guard's rules in force; they are
    // kept (blocked) and the service starts in the error state with lockedOut() set.
    QCoro::Task<> restoreGuard();
    // "解除锁定": lifts the guard without a network or a sign-in; the status becomes disconnected.
    QCoro::Task<> unlockGuard();
    bool lockedOut() const { return m_lockedOut; }
    // "允许访问局域网": the core's run configuration and the guard follow. A session that is up heals
    // onto it at once (traffic held, the guard replaced in one transaction, the exit verified
    // again); one still coming up does so once it is up.
    void setAllowLan(bool on);
    bool allowLan() const { return m_allowLan; }
    // The machine woke up or its default route changed: the path under a tunnel that is up may be
    // gone before any probe missed. The status leaves "已连接" at once; after the settling time
    // (events of one burst count once) one probe through the tunnel decides: the same exit, and it
    // is up again; anything else, and it heals. The guard stays locked throughout.
    void pathMayHaveChanged(const QString &reason);
    TunnelGuard &guard() const { return *m_guard; }
    // Application exit: stops every sequence, timer and probe, stops the core, closes the streams.
    QCoro::Task<> shutdown();
    // Forgets the profile and the exit description; the next connect fetches a new profile.
    void clearSession();
    // The profile endpoint for this device. Raises ApiError when no answer arrived.
    QCoro::Task<Result<ConnectionProfile>> getProfile(QString deviceId);
    // Starts the core ahead of the first connect (selector on `direct`). Never fails.
    QCoro::Task<> prewarm();
    // The diagnosis screen's one-click repair. With a session held it is the re-heal (traffic
    // blocked first, a fresh core on a freshly fetched profile, verified again), so nothing passes
    // `direct` on the way; without one it is a plain connect. ok "已连接", or the failure's text.
    QCoro::Task<Result<NoData>> repair();

    // Whether a screen shows the traffic figures (yes until told otherwise). While none does, the
    // core is not asked for them; the last reading stays, so the first figures after the pause
    // are the mean over the whole pause, read at once.
    void setTrafficWatched(bool watched);

    // The figures of one traffic tick: rates over the real interval between two readings (0 for
    // the first reading, and instead of a negative rate after the core's counters restarted).
    static Traffic trafficFrom(const std::optional<ClashConnSnapshot> &previous, const ClashConnSnapshot &next);

signals:
    // The status stream: every change, delivered after the step that made it, in order.
    void statusChanged(tavro::ConnStatus status);
    // The traffic stream: every published figure, delivered the same way.
    void trafficChanged(tavro::Traffic traffic);
    // Emitted once, after the last queued event, when shutdown closes the streams.
    void streamsClosed();
    // An earlier run's guard was found in force at start, or it was lifted.
    void lockedOutChanged();

private:
    void setStatus(ConnStatus status);
    void publishTraffic(const Traffic &traffic);
    QCoro::Task<> failSafe(QString reason);
    QCoro::Task<std::optional<QString>> probeEgressConcurrent();
    QCoro::Task<std::optional<QString>> probeEgressOnce();
    static bool isPublicNonPrivate(const QString &ip);
    static QString maskIp(const QString &ip);
    static Result<NoData> failConnect(QString message, std::optional<QString> code);
    static Result<NoData> cancelledConnect();
    // The phases of connect, in order: each yields the connect's result when it ends there.
    using ConnectEnd = std::optional<Result<NoData>>;
    QCoro::Task<ConnectEnd> fetchProfilePhase();
    QCoro::Task<ConnectEnd> lockGuardPhase();
    QCoro::Task<ConnectEnd> startCorePhase();
    QCoro::Task<ConnectEnd> switchToExitPhase();
    QCoro::Task<ConnectEnd> firstProbePhase();
    // After eight misses: one more round of probes with a fresh core.
    QCoro::Task<ConnectEnd> freshCorePhase();
    // The probe rounds (retry = the second run, after the core restart).
    QCoro::Task<ConnectEnd> probePhase(bool retry);
    bool connectCancelled() const;
    // The profile the core is started from: the exit server by the address the guard permits.
    ConnectionProfile coreProfile() const;
    // Resolves the exit and the backend, then locks the guard; false when it could not be locked.
    QCoro::Task<bool> lockGuard();

    // Health, reconnect, re-heal, traffic.
    void startHealthCheck();
    void stopHealthCheck();
    QCoro::Task<> onHealthTick();
    QCoro::Task<> reconnect();
    QCoro::Task<bool> attemptReestablish(int gen);
    QCoro::Task<> reheal(QString reason);
    QCoro::Task<> verifyPathAfterChange(int gen, QString reason);
    QCoro::Task<> rehealSteps(int gen);
    QCoro::Task<EgressVerdict> verifyEgress(QString ip);
    QCoro::Task<> verifyEgressInBackground(QString ip);
    QCoro::Task<std::optional<ConnectionProfile>> refetchProfile();
    void startTrafficPolling();
    void stopTrafficPolling();
    QCoro::Task<> onTrafficTick();
    bool sequenceStale(int gen) const { return m_userCancelled || m_generation != gen || m_closing; }

    // A wait that shutdown ends early, so no timer outlives it.
    QCoro::Task<> pause(ms duration);
    ms probeDelay(int i) const;
    QCoro::Task<> waitUntilIdle(ms limit);

    // Counts running sequences so that shutdown can wait for them to leave.
    struct Activity {
        explicit Activity(ConnectionService *s);
        ~Activity();
        QPointer<ConnectionService> service;
    };

    CustomerApi *m_api;
    std::shared_ptr<DeviceIdStore> m_deviceIdStore;
    Timing m_timing;
    std::unique_ptr<SingboxRunner> m_runner;
    TunnelGuard *m_guard;
    bool m_lockedOut = false;
    bool m_allowLan = false;
    bool m_lanChangePending = false; // set while a session was coming up
    QTimer *m_settleTimer = nullptr;
    int m_settleGeneration = 0;
    QString m_settleReason;
    QUrl m_traceUrl;
    QUrl m_echoUrl;

    ConnStatus m_status = ConnStatus::disconnected;
    QString m_exitIp = QStringLiteral("—");
    Traffic m_traffic{};
    QString m_lastError;
    std::optional<ConnectionProfile> m_profile;
    std::optional<EgressIdentity> m_egressIdentity;
    EgressVerdict m_egressVerdict = EgressVerdict::unknown;
    std::optional<QDateTime> m_lastRehealAt;
    bool m_userCancelled = false;
    int m_generation = 0;
    bool m_reconnecting = false;
    bool m_rehealing = false;
    bool m_retriedOnce = false;
    bool m_closing = false; // shutdown has begun: waits end at once, probes find nothing
    bool m_streamsOpen = true;

    QTimer *m_healthTimer = nullptr;
    int m_healthMisses = 0;
    QTimer *m_trafficTimer = nullptr;
    bool m_trafficWatched = true;
    std::optional<ClashConnSnapshot> m_lastSnapshot;

    QObject *m_probes;  // parent of every probe in flight
    QObject *m_pauses;  // parent of every pause timer
    int m_active = 0;
};

} // namespace tavro

Q_DECLARE_METATYPE(tavro::ConnStatus)
