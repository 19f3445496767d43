/*
 * Runs a tunnel session by keeping three things in step: the core process behind the runner, the
 * core's selector reached through its control API, and the system guard. Connecting walks through
 * phases that share m_profile, m_status and m_lastError; a public address seen by a probe
 * completes it and starts the health and traffic timers. From then on a failed check leads to
 * reconnect, which keeps a running core and the profile, or to reheal, which replaces both. Long
 * sequences remember the value of m_generation they started with and give up once disconnect,
 * shutdown or a newer sequence has raised it. Nearly every step is a coroutine that can outlive
 * the service, so a QPointer to it is tested after a suspension before members are used again.
 */
#include "service/tunnel/connection_service.h"
#include <QProcess>

#include "api/customer_api.h"
#include "build_config.h"
#include "service/logging/app_logger.h"
#include "service/app_prefs.h"
#include "service/async.h"
#include "service/clock.h"
#include "service/device_id.h"
#include "service/tunnel/egress_probe.h"
#include <QCoro/QCoroSignal>
#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QTimer>

namespace tavro {

namespace {
const QString kTag = QStringLiteral("conn");
const QString kHealthTag = QStringLiteral("health");
// Stands in m_exitIp while no exit is known. It is not an empty string, so m_exitIp.isEmpty() does
// not detect that state.
const QString kNoIp = QStringLiteral("—");
// Serves both for a profile fetch that threw and for an answer whose error code has no text of its
// own.
const QString kProfileNetwork = QStringLiteral("无法获取连接配置，请检查网络后重试");
const QString kNoEgress = QStringLiteral("尚无出口身份，请先下单开通");
// failSafe() writes this text over whatever m_lastError held, so a caller with a more exact
// message has to set it after failSafe() has finished.
const QString kFailClosed = QStringLiteral("连接已断开，请手动重连");

AppLogger &log() { return AppLogger::instance(); }

// A plain wait that owns its timer (shutdown's own waits; pause() returns at once while closing).
QCoro::Task<> sleepMs(int ms) {
    QTimer timer;
    timer.setSingleShot(true);
    timer.start(ms);
    co_await timer;
}

// Rethrows the stored exception to sort it by type. ApiError is caught ahead of std::exception so
// that its own text() is used rather than what(). The pointer must not be null: rethrowing a null
// exception_ptr is undefined.
QString errorText(std::exception_ptr error) {
    try {
        std::rethrow_exception(error);
    } catch (const ApiError &e) {
        return e.text();
    } catch (const std::exception &e) {
        return QString::fromUtf8(e.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}
} // namespace

// The switch has no default branch, which lets the compiler warn when a new status lacks a text; a
// value outside the enum gives an empty string.
QString label(ConnStatus status) {
    switch (status) {
    case ConnStatus::disconnected: return QStringLiteral("未连接");
    case ConnStatus::connecting: return QStringLiteral("连接中");
    case ConnStatus::connected: return QStringLiteral("已连接");
    case ConnStatus::reconnecting: return QStringLiteral("正在重连…");
    case ConnStatus::error: return QStringLiteral("连接异常");
    }
    return {};
}

QString statusName(ConnStatus status) {
    switch (status) {
    case ConnStatus::disconnected: return QStringLiteral("disconnected");
    case ConnStatus::connecting: return QStringLiteral("connecting");
    case ConnStatus::connected: return QStringLiteral("connected");
    case ConnStatus::reconnecting: return QStringLiteral("reconnecting");
    case ConnStatus::error: return QStringLiteral("error");
    }
    return {};
}

QString verdictText(EgressVerdict verdict) {
    switch (verdict) {
    case EgressVerdict::ok: return QStringLiteral("EgressVerdict.ok");
    case EgressVerdict::reheal: return QStringLiteral("EgressVerdict.reheal");
    case EgressVerdict::unknown: return QStringLiteral("EgressVerdict.unknown");
    }
    return {};
}

// Held as a local in a coroutine, so that m_active counts the sequences in flight and shutdown can
// wait for zero. Counts add up: a health tick that starts a heal makes it 2, and it falls back to
// 1 when the tick returns and the heal goes on.
ConnectionService::Activity::Activity(ConnectionService *s) : service(s) { ++s->m_active; }
ConnectionService::Activity::~Activity() {
    if (service) --service->m_active;
}

// A null store or runner is replaced by a default one, and empty probe URLs or an unset guard
// switch fall back to the build's settings. m_probes and m_pauses are bare parent objects: running
// probes and waits hang under them so that shutdown can end each group without knowing its
// members.
ConnectionService::ConnectionService(CustomerApi *api, std::shared_ptr<DeviceIdStore> deviceIdStore,
                                     Timing timing, std::unique_ptr<SingboxRunner> runner,
                                     Settings settings, QObject *parent)
    : QObject(parent),
      m_api(api),
      m_deviceIdStore(deviceIdStore ? std::move(deviceIdStore) : std::make_shared<DeviceIdStore>()),
      m_timing(std::move(timing)),
      m_runner(runner ? std::move(runner) : std::make_unique<SingboxRunner>(SingboxRunner::Timing())),
      m_guard(new TunnelGuard(settings.guardEnabled.value_or(TunnelGuard::enabledByBuild()), settings.guardFacility, this)),
      m_traceUrl(settings.probeTraceUrl.isEmpty() ? QUrl(BuildConfig::probeTraceUrl()) : settings.probeTraceUrl),
      m_echoUrl(settings.probeEchoUrl.isEmpty() ? QUrl(BuildConfig::probeEchoUrl()) : settings.probeEchoUrl),
      m_probes(new QObject(this)),
      m_pauses(new QObject(this)) {
    // Listeners joined by a queued connection need both types registered, because Qt then copies
    // the signal's arguments into an event.
    qRegisterMetaType<tavro::ConnStatus>("tavro::ConnStatus");
    qRegisterMetaType<tavro::Traffic>("tavro::Traffic");
}

// Stops the timers and ends running probes, no more. Stopping the core in order and settling the
// guard need awaits, which a destructor cannot do; shutdown() is the place for them and should
// have been awaited before.
ConnectionService::~ConnectionService() {
    stopHealthCheck();
    if (m_trafficTimer) m_trafficTimer->stop();
    egress::abortAll(m_probes);
}

bool ConnectionService::isCoreStarting() const { return m_runner->isStarting(); }

// ---- streams ----------------------------------------------------------------------------------

void ConnectionService::setStatus(ConnStatus status) {
    // The field changes at once, so running sequences see the new status at their next check,
    // while the signal follows on a later turn of the event loop. Setting the same status twice
    // emits twice.
    m_status = status;
    if (status != ConnStatus::connecting && status != ConnStatus::reconnecting && status != ConnStatus::connected)
        m_lanChangePending = false; // the next session starts with the setting as it is
    if (status == ConnStatus::connected && m_lanChangePending) {
        m_lanChangePending = false;
        // After the step that connected has finished: a heal started now would make it stale.
        QMetaObject::invokeMethod(this, [this] {
            // Looked at again on delivery, since a disconnect may have been handled between
            // posting and now.
            if (m_status == ConnStatus::connected)
                detached(reheal(QStringLiteral("allow_lan_changed")));
        }, Qt::QueuedConnection);
    }
    // Once shutdown has closed the streams, the status still changes but nothing more is emitted,
    // which keeps streamsClosed behind the last status and traffic event.
    if (!m_streamsOpen) return;
    // Listeners see the event after the step that set it, in order, whatever their connection type.
    QMetaObject::invokeMethod(this, [this, status] { emit statusChanged(status); }, Qt::QueuedConnection);
}

void ConnectionService::publishTraffic(const Traffic &traffic) {
    if (!m_streamsOpen) return;
    // The figures are captured by value: m_traffic may have been reset to zero by the time the
    // event is delivered.
    QMetaObject::invokeMethod(this, [this, traffic] { emit trafficChanged(traffic); }, Qt::QueuedConnection);
}

void ConnectionService::setAllowLan(bool on) {
    if (on == m_allowLan)
        return;
    m_allowLan = on;
    m_guard->setAllowLan(on);
    m_runner->setAllowLan(on);
    log().info(kTag, QStringLiteral("allow LAN ") + (on ? QStringLiteral("on") : QStringLiteral("off")));
    // Only a new core start brings the change into a running session, hence the heal. If a heal is
    // running while the status is still `connected`, it has yet to stop the old core, so its own
    // start comes after the runner was told and nothing more is needed. During a connect or
    // reconnect the change is noted, and setStatus acts on it when `connected` is reached.
    if (m_status == ConnStatus::connected && !m_rehealing && !m_reconnecting)
        detached(reheal(QStringLiteral("allow_lan_changed")));
    else if (m_status == ConnStatus::connecting || m_status == ConnStatus::reconnecting)
        m_lanChangePending = true;
}

// ---- connect ----------------------------------------------------------------------------------

Result<NoData> ConnectionService::failConnect(QString message, std::optional<QString> code) {
    // Builds the answer and nothing else; status and m_lastError are for the caller to set.
    return Result<NoData>::local(false, std::move(message), std::move(code));
}

// The status counts too: connect() sets `connecting` before its first phase, so finding
// `disconnected` during a phase means that something has ended the session since.
bool ConnectionService::connectCancelled() const {
    return m_userCancelled || m_status == ConnStatus::disconnected || m_closing;
}

QCoro::Task<Result<ConnectionProfile>> ConnectionService::getProfile(QString deviceId) {
    co_return co_await m_api->profile(std::move(deviceId));
}

Result<NoData> ConnectionService::cancelledConnect() {
    return failConnect(QStringLiteral("已取消"), QStringLiteral("CANCELLED"));
}

QCoro::Task<Result<NoData>> ConnectionService::connect() {
    // Success here means that a session is up or under way, not that an address has been
    // confirmed. repair() therefore waits out `connecting` itself instead of relying on this
    // answer.
    if (m_status == ConnStatus::connected || m_status == ConnStatus::connecting ||
        m_status == ConnStatus::reconnecting)
        co_return Result<NoData>::local(true, QStringLiteral("已连接"));
    if (m_closing) co_return cancelledConnect();

    Activity activity(this);
    QPointer self(this);
    // Cleared before the first suspension, so a disconnect that arrives during a phase sets it
    // again and is not lost.
    m_userCancelled = false;
    m_retriedOnce = false;
    setStatus(ConnStatus::connecting);
    m_lastError.clear();
    log().info(kTag, QStringLiteral("connect start"));

    // Each phase either ends the connect with its result or hands over to the next; a service
    // that went away meanwhile ends it as cancelled.
    using Phase = QCoro::Task<ConnectEnd> (ConnectionService::*)();
    // The order matters. The guard and the core both need the profile's server, the guard must
    // hold before a core runs, the selector can be moved only once the core answers, and the
    // probes mean something only after the switch to the exit.
    static constexpr Phase kPhases[] = {&ConnectionService::fetchProfilePhase, &ConnectionService::lockGuardPhase,
                                        &ConnectionService::startCorePhase,    &ConnectionService::switchToExitPhase,
                                        &ConnectionService::firstProbePhase,   &ConnectionService::freshCorePhase};
    for (const Phase phase : kPhases) {
        const ConnectEnd end = co_await (this->*phase)();
        if (!self) co_return cancelledConnect();
        // An end with a value stops the loop whether it is a success or a failure; nullopt moves
        // on to the next phase.
        if (end) co_return *end;
    }
    if (m_closing) co_return cancelledConnect();

    // Reached when the last phase, too, has handed over without a result, for instance after eight
    // more misses or a core that did not come up again. failSafe() also sets the m_lastError
    // returned below.
    co_await failSafe(QStringLiteral("connect unconfirmed (no tunnel egress)"));
    log().warn(kTag, QStringLiteral("connect unconfirmed -> block"));
    co_return failConnect(m_lastError, QStringLiteral("CONNECT_UNCONFIRMED"));
}

QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::fetchProfilePhase() {
    // A profile left by prewarm or an earlier connect is used without asking the backend again.
    // clearSession() and shutdown() drop it, and a heal replaces it.
    if (m_profile) co_return std::nullopt;
    QPointer self(this);
    std::optional<Result<ConnectionProfile>> fetched;
    bool failed = false;
    try {
        const QString deviceId = co_await m_deviceIdStore->getOrCreateDeviceId();
        if (!self) co_return cancelledConnect();
        fetched = co_await getProfile(deviceId);
    } catch (...) {
        // Only noted here, so that the test for a vanished or closing service comes before status
        // and error fields are written.
        failed = true;
    }
    if (!self || m_closing) co_return cancelledConnect();
    if (failed) {
        setStatus(ConnStatus::error);
        m_egressIdentity.reset();
        m_lastError = kProfileNetwork;
        log().warn(kTag, QStringLiteral("connect fail: profile network"));
        co_return failConnect(m_lastError, QStringLiteral("PROFILE_NETWORK"));
    }
    // An answer that is ok but carries no data fails as well. It may have no code; an empty
    // optional equals none of the codes below, so the general network text is used and the log
    // shows "?".
    if (!fetched->ok() || !fetched->hasData()) {
        const auto code = fetched->code();
        setStatus(ConnStatus::error);
        m_egressIdentity.reset();
        if (code == QStringLiteral("ERR_NO_EGRESS"))
            m_lastError = kNoEgress;
        else if (code == QStringLiteral("ERR_DEVICE_LIMIT"))
            m_lastError = QStringLiteral("已达设备数上限，请在其他终端登出 App 后重试");
        else if (code == QStringLiteral("ERR_AUTH"))
            m_lastError = QStringLiteral("登录已过期，请重新登录");
        else
            m_lastError = kProfileNetwork;
        log().warn(kTag, QStringLiteral("connect fail: profile ") + code.value_or(QStringLiteral("?")));
        co_return failConnect(m_lastError, code);
    }
    // A well-formed profile can still come without an exit. It gets the same text and code as the
    // backend's own ERR_NO_EGRESS, so callers handle one case instead of two.
    if (!fetched->data()->hasHandshake()) {
        setStatus(ConnStatus::error);
        m_egressIdentity.reset();
        m_lastError = kNoEgress;
        log().warn(kTag, QStringLiteral("connect fail: no egress (uuid empty)"));
        co_return failConnect(m_lastError, QStringLiteral("ERR_NO_EGRESS"));
    }
    // Stored only after the handshake test. prewarm() and refetchProfile() make the same test
    // before they store one, so a profile held here has a handshake.
    m_profile = *fetched->data();
    co_return std::nullopt;
}

QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::lockGuardPhase() {
    QPointer self(this);
    // From here until the user's disconnect, nothing leaves outside the tunnel: the guard holds
    // traffic to the exit server and the backend, and every core of this session starts on `block`.
    m_runner->setHoldBlocked(true);
    const bool locked = co_await lockGuard();
    if (!self || connectCancelled()) co_return cancelledConnect();
    if (!locked) {
        co_await failSafe(QStringLiteral("connect: guard not in force"));
        if (!self) co_return cancelledConnect();
        // Comes after failSafe(), which would otherwise replace it with the general "disconnected"
        // text.
        m_lastError = QStringLiteral("无法启用系统防护，请以管理员身份运行后重试");
        co_return failConnect(m_lastError, QStringLiteral("GUARD_FAILED"));
    }
    if (m_lockedOut) { // the user chose to reconnect instead of lifting the earlier run's lock
        m_lockedOut = false;
        emit lockedOutChanged();
    }
    co_return std::nullopt;
}

QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::startCorePhase() {
    QPointer self(this);
    if (m_runner->isStarting())
        log().info(kTag, QStringLiteral("connect: prewarm 追赶中（核起动未完成·等待其就绪·UI 显准备安全通道）"));
    log().info(kTag, QStringLiteral("connect: ensuring core (若 prewarm 未完成将等待其就绪)"));

    CoreStartResult start;
    try {
        // A local, not a temporary: GCC 12 mishandles temporaries around a suspension.
        const ConnectionProfile profile = coreProfile();
        start = co_await m_runner->ensureCoreStarted(profile);
    } catch (...) {
        // An exception becomes an ordinary failed start, so both kinds of failure leave through
        // the same branch below. It has no code, which the log shows as "?".
        start = CoreStartResult{false, errorText(std::current_exception()), std::nullopt};
    }
    if (!self) co_return cancelledConnect();
    // A disconnect during the start has already put the selector on `direct`; switching to the
    // exit now would route traffic while the user sees "disconnected".
    if (start.ok && connectCancelled()) co_return cancelledConnect();
    if (!start.ok) {
        // The guard taken in the phase before is not lifted on this way out: a failed start leaves
        // it as it was set.
        setStatus(ConnStatus::error);
        m_lastError = start.message;
        log().error(kTag, QStringLiteral("connect fail: core ") + start.code.value_or(QStringLiteral("?")));
        co_return failConnect(start.message, start.code);
    }

    // The tunnel permit can name the adapter only now that the core has made it.
    const bool refreshed = co_await m_guard->refresh();
    Q_UNUSED(refreshed) // the earlier locked rules still hold; traffic then waits, it never leaks
    co_return std::nullopt;
}

QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::switchToExitPhase() {
    QPointer self(this);
    // The local shared_ptr keeps the client alive across the awaits below, even if the runner lets
    // go of it when a core is stopped meanwhile.
    const std::shared_ptr<ClashApi> clash = m_runner->clash();
    if (!clash) {
        setStatus(ConnStatus::error);
        m_lastError = QStringLiteral("内核控制面不可用");
        log().error(kTag, QStringLiteral("connect fail: clash null"));
        co_return failConnect(m_lastError, QStringLiteral("CLASH_NULL"));
    }
    const bool switched = co_await clash->switchSelector(QStringLiteral("to-proxy"));
    if (!self) co_return cancelledConnect();
    // A disconnect while the switch was on its way put `direct` first; this switch came after it.
    if (switched && m_userCancelled && !m_closing) {
        co_await clash->switchSelector(QStringLiteral("direct"));
        co_return cancelledConnect();
    }
    if (!switched) {
        setStatus(ConnStatus::error);
        m_lastError = QStringLiteral("clash-api 切换 to-proxy 失败");
        log().error(kTag, QStringLiteral("connect fail: switch to-proxy"));
        co_return failConnect(m_lastError, QStringLiteral("SWITCH_FAIL"));
    }
    // Connections opened before the switch would keep running outside the exit.
    const bool closed = co_await clash->closeAllConnections();
    if (!self) co_return cancelledConnect();
    // The outcome is only logged. A failed close does not end the connect; the probes that follow
    // decide whether the tunnel works.
    log().info(kTag, QStringLiteral("closeAllConnections after to-proxy: ") +
                         (closed ? QStringLiteral("ok") : QStringLiteral("fail(tolerated)")));
    co_return std::nullopt;
}

QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::firstProbePhase() { return probePhase(false); }

// Eight misses: one more try with a fresh core.
QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::freshCorePhase() {
    QPointer self(this);
    m_retriedOnce = true;
    log().warn(kTag, QStringLiteral("connect 8-miss -> auto restart core & retry once"));
    if (m_closing) co_return cancelledConnect();
    if (m_userCancelled || m_status == ConnStatus::disconnected) {
        co_await failSafe(QStringLiteral("connect unconfirmed (user cancelled during retry)"));
        co_return failConnect(m_lastError, QStringLiteral("CONNECT_UNCONFIRMED"));
    }
    const std::shared_ptr<ClashApi> clash = m_runner->clash();
    // The route is closed before the core is stopped, so that the unconfirmed tunnel carries
    // nothing more while the core goes down.
    if (clash)
        co_await clash->switchSelector(QStringLiteral("block"));
    if (!self) co_return cancelledConnect();
    co_await m_runner->stopCore();
    if (!self) co_return cancelledConnect();
    CoreStartResult restart;
    if (!m_closing) {
        try {
            const ConnectionProfile profile = coreProfile();
            restart = co_await m_runner->ensureCoreStarted(profile);
        } catch (...) {
            restart = CoreStartResult{false, errorText(std::current_exception()), std::nullopt};
        }
        if (!self) co_return cancelledConnect();
    }
    if (m_closing) co_return cancelledConnect();
    // Asked for again after the restart instead of reusing the pointer above, which belongs to the
    // core just stopped.
    const std::shared_ptr<ClashApi> freshClash = m_runner->clash();
    bool freshSwitched = false;
    // A disconnect during the restart keeps the selector off the exit; the phase then ends without
    // a result.
    if (restart.ok && freshClash && !m_userCancelled) {
        freshSwitched = co_await freshClash->switchSelector(QStringLiteral("to-proxy"));
    }
    if (freshSwitched) {
        if (!self) co_return cancelledConnect();
        co_await freshClash->closeAllConnections();
        if (!self) co_return cancelledConnect();
        const ConnectEnd retried = co_await probePhase(true);
        if (retried) co_return retried;
    }
    co_return std::nullopt;
}

// Probes for up to eight rounds and completes the connect on the first public address. `retry`
// changes only the log lines. No result means that all eight rounds missed, and the caller decides
// what comes next.
QCoro::Task<ConnectionService::ConnectEnd> ConnectionService::probePhase(bool retry) {
    QPointer self(this);
    const auto cancelled = [] { return cancelledConnect(); };
    for (int i = 0; i < 8; ++i) {
        if (connectCancelled()) co_return cancelled();
        QElapsedTimer took;
        took.start();
        const std::optional<QString> ip = co_await probeEgressConcurrent();
        if (!self) co_return cancelled();
        const QString outcome = ip ? QStringLiteral("hit ") + *ip : QStringLiteral("miss");
        if (retry)
            log().info(kTag, QStringLiteral("retry probe r%1 ").arg(i) + outcome);
        else
            log().info(kTag, QStringLiteral("probe r%1 %2ms ").arg(i).arg(took.elapsed()) + outcome);
        // A disconnect while the probe ran has put the selector on `direct`: this answer no
        // longer describes the tunnel.
        if (connectCancelled()) co_return cancelled();
        // An address that is not public is logged as a hit above but counts as a miss: it says
        // nothing about an exit on the internet.
        if (ip && isPublicNonPrivate(*ip)) {
            // Listeners hear of this on a later turn, when the address and identity set below are
            // already in place.
            setStatus(ConnStatus::connected);
            m_exitIp = *ip;
            m_egressIdentity = m_profile ? m_profile->egressIdentity : std::nullopt;
            startTrafficPolling();
            startHealthCheck();
            log().info(kTag, retry ? QStringLiteral("connect verified after retry")
                                   : QStringLiteral("connect verified (real connect)"));
            // The backend's opinion is not waited for, so the user is connected as soon as the
            // address is seen. A mismatch found later is put right by a heal.
            detached(verifyEgressInBackground(*ip));
            detached(AppPrefs::setFirstConnectDone());
            co_return Result<NoData>::local(true, QStringLiteral("已连接"));
        }
        // Waits after the eighth miss as well, so the last delay also passes before the phase
        // hands over.
        co_await pause(probeDelay(i));
        if (!self) co_return cancelled();
    }
    co_return std::nullopt;
}

// Fails closed in two layers. The selector goes to `block` first, while a core may still answer;
// without a control client that step is skipped. Then status and error text are set, and the guard
// is put on blocked last. After a user's disconnect or while closing the guard is left alone,
// because disconnect() and shutdown() settle its mode themselves.
QCoro::Task<> ConnectionService::failSafe(QString reason) {
    QPointer self(this);
    if (const auto clash = m_runner->clash()) {
        co_await clash->switchSelector(QStringLiteral("block"));
        if (!self) co_return;
    }
    setStatus(ConnStatus::error);
    m_lastError = kFailClosed;
    log().error(kTag, QStringLiteral("failsafe(block): ") + reason);
    // The selector alone holds only while its core runs; the guard holds when it does not.
    if (!m_userCancelled && !m_closing)
        co_await m_guard->set(TunnelGuard::Mode::blocked);
}

// m_profile must be set: it is dereferenced without a test. The address goes into a copy, so
// m_profile keeps the server as the backend named it, which lockGuard() hands to the guard each
// time.
ConnectionProfile ConnectionService::coreProfile() const {
    ConnectionProfile profile = *m_profile;
    // The guard permits the core the exit server's address only: the core must not look it up again.
    if (m_guard->enabled())
        if (const auto address = m_guard->serverAddress())
            profile.server = *address;
    return profile;
}

// Needs m_profile while the guard is enabled. A disabled guard counts as locked, so callers go on
// without it; false means that the guard is wanted but not in force, or that the service is gone.
QCoro::Task<bool> ConnectionService::lockGuard() {
    QPointer self(this);
    if (!m_guard->enabled())
        co_return true;
    // prepare() comes before the lock, and lockGuard() as a whole before coreProfile(), which
    // reads the server address the guard holds. A profile without server or port passes an empty
    // name and 0.
    co_await m_guard->prepare(m_profile->server.value_or(QString()), quint16(m_profile->port.value_or(0)));
    if (!self)
        co_return false;
    const bool locked = co_await m_guard->set(TunnelGuard::Mode::locked);
    co_return self && locked;
}

// Goes further than disconnect(): the profile is forgotten and the core stopped, so nothing of the
// old account's session is reused.
QCoro::Task<> ConnectionService::endSession() {
    QPointer self(this);
    // Forgotten first: a sign-in that follows at once fetches its own profile, and its core start
    // queues behind this stop.
    clearSession();
    co_await disconnect();
    if (!self) co_return;
    co_await m_runner->stopCore();
}

// Takes over a lock that an earlier run left in force, and brings the service into the state
// failSafe() would have left: error status, cores held on block. m_lockedOut tells the two apart.
// It is cleared by the next successful lock in connect() or by disconnect().
QCoro::Task<> ConnectionService::restoreGuard() {
    QPointer self(this);
    const bool held = co_await m_guard->reconcileAtStart();
    if (!self || !held) co_return;
    m_lockedOut = true;
    m_runner->setHoldBlocked(true);
    setStatus(ConnStatus::error);
    m_lastError = kFailClosed;
    emit lockedOutChanged();
}

// disconnect() does the lifting, including m_lockedOut and its signal. If a connect begins while
// it runs, the guard stays for that session.
QCoro::Task<> ConnectionService::unlockGuard() {
    QPointer self(this);
    co_await disconnect();
    if (!self) co_return;
    log().info(kTag, QStringLiteral("guard lifted by the user"));
}

QCoro::Task<Result<NoData>> ConnectionService::disconnect() {
    QPointer self(this);
    // The flags, the generation and the status change together before the first await, so a
    // sequence resumed during the awaits below already finds itself cancelled and does not report
    // `connected` again.
    m_userCancelled = true;
    ++m_generation;
    m_reconnecting = false;
    m_rehealing = false;
    stopHealthCheck();
    setStatus(ConnStatus::disconnected);
    m_exitIp = kNoIp;
    m_egressIdentity.reset();
    m_egressVerdict = EgressVerdict::unknown;
    stopTrafficPolling();
    log().info(kTag, QStringLiteral("disconnect (user)"));
    bool closed = false;
    if (const auto clash = m_runner->clash()) {
        co_await clash->switchSelector(QStringLiteral("direct"));
        if (!self) co_return Result<NoData>::local(true, QStringLiteral("已断开"));
        closed = co_await clash->closeAllConnections();
        if (!self) co_return Result<NoData>::local(true, QStringLiteral("已断开"));
    }
    log().info(kTag, QStringLiteral("closeAllConnections after direct: ") +
                         (closed ? QStringLiteral("ok") : QStringLiteral("fail(tolerated)")));
    // Only the user's disconnect lifts the guard, and only once the selector no longer routes.
    if (m_userCancelled && m_status == ConnStatus::disconnected) {
        // Tested after the awaits on purpose. A connect begun meanwhile has cleared
        // m_userCancelled and set `connecting`, and the guard must then stay in place for it.
        m_runner->setHoldBlocked(false);
        co_await m_guard->set(TunnelGuard::Mode::none);
        if (!self) co_return Result<NoData>::local(true, QStringLiteral("已断开"));
        if (m_lockedOut) {
            m_lockedOut = false;
            emit lockedOutChanged();
        }
    }
    co_return Result<NoData>::local(true, QStringLiteral("已断开"));
}

// Ends everything in a fixed order: guard, running sequences, core, then the streams. It holds no
// Activity itself, otherwise waitUntilIdle() would count its own caller and run to the limit.
QCoro::Task<> ConnectionService::shutdown() {
    QPointer self(this);
    // Quitting while the tunnel is up or failed closed leaves the guard as it is: the next start
    // finds traffic blocked, not loose. Quitting while disconnected leaves nothing behind.
    const bool leaveGuard = m_guard->mode() != TunnelGuard::Mode::none && m_status != ConnStatus::disconnected;
    if (leaveGuard) {
        // Told before anything is stopped, so a core start still in flight comes up on block as
        // well.
        m_runner->setHoldBlocked(true);
        co_await m_guard->set(TunnelGuard::Mode::blocked);
        if (!self) co_return;
    }
    ++m_generation;
    m_reconnecting = false;
    m_rehealing = false;
    // From here on new sequences return at their first line, and those in flight stop at their
    // next check of this flag or of the raised generation.
    m_closing = true;
    stopHealthCheck();
    stopTrafficPolling();
    // Everything in flight ends at its next check: probes answer nothing, waits end now.
    egress::abortAll(m_probes);
    // Restarted with 0 rather than stopped: a pause ends on its timer's timeout, and a stopped
    // timer would leave its coroutine waiting for good.
    for (QTimer *t : m_pauses->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) t->start(0);

    // A core start in flight would leave its process behind a stop made now.
    QElapsedTimer waited;
    waited.start();
    // Looks every 20 ms and gives up at shutdownStartWait, so a start that hangs cannot keep the
    // program from quitting.
    while (m_runner->isStarting() && waited.elapsed() < m_timing.shutdownStartWait.count()) {
        co_await sleepMs(20);
        if (!self) co_return;
    }
    co_await m_runner->stopCore();
    if (!self) co_return;
    co_await waitUntilIdle(m_timing.shutdownGrace);
    if (!self) co_return;
    // A sequence that had passed its last check before m_closing was set may have brought up a
    // core after the first stop.
    if (m_runner->process() || m_runner->clash()) {
        co_await m_runner->stopCore();
        if (!self) co_return;
    }

    // leaveGuard was decided on entry, from the status before shutdown changed it. A guard still
    // in force is lifted here only if the session was already disconnected then.
    if (!leaveGuard && m_guard->mode() != TunnelGuard::Mode::none) {
        co_await m_guard->set(TunnelGuard::Mode::none);
        if (!self) co_return;
    }
    setStatus(ConnStatus::disconnected);
    m_exitIp = kNoIp;
    m_profile.reset();
    m_egressIdentity.reset();
    m_egressVerdict = EgressVerdict::unknown;

    // A second shutdown skips this block: the streams are closed once and the signal is not
    // repeated.
    if (m_streamsOpen) {
        m_streamsOpen = false;
        // Posted after every event already queued, so it arrives once they all have been delivered.
        QMetaObject::invokeMethod(this, [this] { emit streamsClosed(); }, Qt::QueuedConnection);
        // The signal cannot be missed although it was posted first: the event is delivered on a
        // later turn of the event loop, after this await has connected to it.
        co_await qCoro(this, &ConnectionService::streamsClosed);
    }
}

// Polls every 10 ms until no Activity is left or the limit has passed, and does not report which
// of the two happened. Waits and probes are ended again in each round, because a sequence that was
// busy elsewhere may have one open by then.
QCoro::Task<> ConnectionService::waitUntilIdle(ms limit) {
    QPointer self(this);
    QElapsedTimer waited;
    waited.start();
    while (self && m_active > 0 && waited.elapsed() < limit.count()) {
        for (QTimer *t : m_pauses->findChildren<QTimer *>(Qt::FindDirectChildrenOnly)) t->start(0);
        egress::abortAll(m_probes);
        co_await sleepMs(10);
    }
}

// Forgets the account's data only; status, core and guard stay as they are. The next connect or
// prewarm fetches a new profile.
void ConnectionService::clearSession() {
    m_profile.reset();
    m_egressIdentity.reset();
}

// ---- probes -----------------------------------------------------------------------------------

QCoro::Task<std::optional<QString>> ConnectionService::probeEgressConcurrent() {
    // Used while connecting, where a quick answer counts. The checks of a session already
    // established use probeEgressOnce().
    if (m_closing) co_return std::nullopt;
    co_return co_await egress::probeConcurrent(m_traceUrl, m_echoUrl, m_timing.concurrentProbeTimeout, m_probes);
}

// Asks the second endpoint only when the first gave no address, so a miss can cost two timeouts:
// with a limit of 4 s per endpoint, up to 8 s. m_closing is read again in between to spare
// shutdown the second request.
QCoro::Task<std::optional<QString>> ConnectionService::probeEgressOnce() {
    QPointer self(this);
    if (m_closing) co_return std::nullopt;
    const auto trace = co_await egress::fetchExitIp(egress::EndpointKind::trace, m_traceUrl,
                                                    m_timing.sequentialProbeTimeout, m_probes);
    if (!self) co_return std::nullopt;
    if (trace && !trace->isEmpty()) co_return trace;
    if (m_closing) co_return std::nullopt;
    const auto echo = co_await egress::fetchExitIp(egress::EndpointKind::echo, m_echoUrl,
                                                   m_timing.sequentialProbeTimeout, m_probes);
    // An empty answer names no address.
    if (echo && echo->isEmpty()) co_return std::nullopt;
    co_return echo;
}

bool ConnectionService::isPublicNonPrivate(const QString &ip) { return egress::isPublicNonPrivate(ip); }
QString ConnectionService::maskIp(const QString &ip) { return egress::maskIp(ip); }

// A wait that shutdown can cut short: its timer sits under m_pauses, where shutdown finds it and
// makes it fire. The timer is held by QPointer because it goes away with the service, and after
// the await nothing else is touched. Callers have to test their own pointer next.
QCoro::Task<> ConnectionService::pause(ms duration) {
    if (m_closing) co_return;
    QPointer<QTimer> timer = new QTimer(m_pauses);
    timer->setSingleShot(true);
    timer->start(duration);
    auto fired = qCoro(timer.data(), &QTimer::timeout);
    co_await fired;
    if (timer) timer->deleteLater();
}

// The last delay repeats for later rounds. With delays of 500, 1000 and 2000 ms, rounds 0, 1 and 2
// use them in turn and rounds 3 to 7 wait 2000 ms each. An empty list means no waiting.
ConnectionService::ms ConnectionService::probeDelay(int i) const {
    if (m_timing.probeDelays.empty()) return ms(0);
    const auto n = static_cast<int>(m_timing.probeDelays.size());
    return m_timing.probeDelays[static_cast<std::size_t>(std::min(i, n - 1))];
}

// ---- health -----------------------------------------------------------------------------------

void ConnectionService::startHealthCheck() {
    // Removes an earlier timer first, so there is never more than one, and resets the count of
    // misses. The first check comes one full interval later.
    stopHealthCheck();
    m_healthTimer = new QTimer(this);
    m_healthTimer->setInterval(m_timing.healthInterval);
    QObject::connect(m_healthTimer, &QTimer::timeout, this, [this] { detached(onHealthTick()); });
    m_healthTimer->start();
}

void ConnectionService::stopHealthCheck() {
    if (m_healthTimer) {
        m_healthTimer->stop();
        // deleteLater rather than delete: a tick can start a reconnect or heal straight from this
        // timer's own timeout signal, and the timer must survive until that emission has returned.
        m_healthTimer->deleteLater();
        m_healthTimer = nullptr;
    }
    m_healthMisses = 0;
}

// Checks in steps, from near to far. No control client, or one that does not answer, means the
// core is in trouble and leads to reconnect(). An answering core with repeatedly no exit address
// leads to reheal(). An address is finally put to the backend, and a mismatch heals too.
QCoro::Task<> ConnectionService::onHealthTick() {
    if (m_userCancelled || m_reconnecting || m_status != ConnStatus::connected || m_closing) co_return;
    Activity activity(this);
    QPointer self(this);
    const int gen = m_generation;

    const auto clash = m_runner->clash();
    std::optional<QString> version;
    if (clash) {
        version = co_await clash->getVersion();
        if (!self) co_return;
    }
    if (!version) {
        log().warn(kHealthTag, QStringLiteral("unhealthy: clash version unreachable"));
        detached(reconnect());
        co_return;
    }

    const auto ip = co_await probeEgressOnce();
    if (!self) co_return;
    if (!ip) {
        ++m_healthMisses;
        // The third miss in a row triggers the heal: misses 1 and 2 just return, and an address in
        // between sets the count back to 0. One lost probe thus does not tear down a working
        // tunnel.
        if (m_healthMisses > 2) {
            log().warn(kHealthTag, QStringLiteral("egress probe fail x%1 -> half-dead tunnel -> reheal").arg(m_healthMisses));
            m_healthMisses = 0;
            detached(reheal(QStringLiteral("half_dead_tunnel")));
        }
        co_return;
    }
    m_healthMisses = 0;
    const EgressVerdict verdict = co_await verifyEgress(*ip);
    if (!self) co_return;
    // The tunnel this tick looked at is gone (disconnect, shutdown, a heal started meanwhile).
    if (m_generation != gen || m_userCancelled || m_closing) co_return;
    // `unknown` is recorded but starts nothing: a backend that could not be asked is no proof that
    // the tunnel has the wrong exit.
    m_egressVerdict = verdict;
    if (verdict == EgressVerdict::ok) {
        m_exitIp = *ip;
    } else if (verdict == EgressVerdict::reheal) {
        log().warn(kHealthTag, QStringLiteral("egress verify FAIL → reheal ") + maskIp(*ip));
        detached(reheal(QStringLiteral("health_egress_mismatch")));
    }
}

// Only a backend answer that denies the match gives `reheal`. A failed request, an answer without
// data or an exception gives `unknown`, so callers can tell a wrong exit from a missing opinion.
// The address is taken by value because the coroutine uses it after suspending.
QCoro::Task<EgressVerdict> ConnectionService::verifyEgress(QString ip) {
    QPointer self(this);
    try {
        const QString deviceId = co_await m_deviceIdStore->getOrCreateDeviceId();
        if (!self) co_return EgressVerdict::unknown;
        const auto result = co_await m_api->verifyEgress(deviceId, ip);
        if (result.ok() && result.hasData())
            co_return VerifyEgressAnswer::fromJson(*result.data()).match ? EgressVerdict::ok : EgressVerdict::reheal;
        co_return EgressVerdict::unknown;
    } catch (...) {
        co_return EgressVerdict::unknown;
    }
}

QCoro::Task<> ConnectionService::verifyEgressInBackground(QString ip) {
    Activity activity(this);
    QPointer self(this);
    const EgressVerdict verdict = co_await verifyEgress(ip);
    if (!self || m_closing) co_return;
    m_egressVerdict = verdict;
    // The answer may come long after connect() has returned, so a heal is started only if the
    // session is still up and the user has not ended it.
    if (!m_userCancelled && m_status == ConnStatus::connected && verdict == EgressVerdict::reheal) {
        log().warn(kTag, QStringLiteral("post-connect verify reheal -> 自愈纠正"));
        detached(reheal(QStringLiteral("connect_verify_mismatch")));
    }
}

// ---- reconnect --------------------------------------------------------------------------------

QCoro::Task<> ConnectionService::reconnect() {
    if (m_reconnecting || m_userCancelled || m_closing) co_return;
    Activity activity(this);
    QPointer self(this);
    // Set before the first suspension, so a second health tick or a heal that comes along
    // meanwhile sees it and backs off.
    m_reconnecting = true;
    stopHealthCheck();
    stopTrafficPolling();
    const int g = ++m_generation;
    setStatus(ConnStatus::reconnecting);
    log().warn(kTag, QStringLiteral("auto-reconnect start"));
    try {
        // Each entry of reconnectPauses is one attempt, and its pause comes before the attempt.
        // With pauses of 1, 2 and 5 s there are three attempts, the first after 1 s. An empty list
        // goes straight to the fail-safe.
        const int attempts = static_cast<int>(m_timing.reconnectPauses.size());
        for (int n = 1; n <= attempts; ++n) {
            co_await pause(m_timing.reconnectPauses[static_cast<std::size_t>(n - 1)]);
            if (!self) co_return;
            if (sequenceStale(g)) {
                log().info(kTag, QStringLiteral("auto-reconnect aborted"));
                m_reconnecting = false;
                co_return;
            }
            const bool ok = co_await attemptReestablish(g);
            if (!self) co_return;
            if (ok) {
                if (sequenceStale(g)) {
                    m_reconnecting = false;
                    co_return;
                }
                // Reported only now that an address was seen through the exit; until then the
                // status stays `reconnecting` however many attempts it takes.
                setStatus(ConnStatus::connected);
                startTrafficPolling();
                startHealthCheck();
                m_lastError.clear();
                log().info(kTag, QStringLiteral("auto-reconnect ok (attempt %1) · egress ").arg(n) + maskIp(m_exitIp));
                m_reconnecting = false;
                co_return;
            }
            log().warn(kTag, QStringLiteral("auto-reconnect attempt %1 fail").arg(n));
        }
        // Left out when a disconnect or another sequence has taken over: blocking would then act
        // on a state that is no longer this sequence's own.
        if (!m_userCancelled && m_generation == g && !m_closing)
            detached(failSafe(QStringLiteral("auto-reconnect exhausted")));
        m_reconnecting = false;
    } catch (...) {
        // Without this a failed run would leave the flag set, and reconnect() and reheal() would
        // refuse to start from then on.
        if (self) m_reconnecting = false;
        throw;
    }
}

// One attempt: ensure a core, switch it to the exit, then look for a public address. False covers
// each kind of failure as well as a stale sequence; reconnect() tells those apart with
// sequenceStale() before it goes on.
QCoro::Task<bool> ConnectionService::attemptReestablish(int gen) {
    QPointer self(this);
    if (!m_profile) co_return false;
    // A held core whose process has ended (crashed, killed) is started afresh as well; otherwise
    // the tunnel could never come back and the fail-safe would find no selector to block.
    const bool coreEnded = m_runner->holdsCore() && m_runner->process()->state() == QProcess::NotRunning;
    // A core that still runs is kept and only its selector is set again, which is quicker than a
    // restart. process() is looked at only when a core is held.
    if (!m_runner->holdsCore() || coreEnded) {
        const ConnectionProfile profile = coreProfile();
        const CoreStartResult start = co_await m_runner->ensureCoreStarted(profile);
        if (!self || !start.ok) co_return false;
        const bool refreshed = co_await m_guard->refresh();
        if (!self) co_return false;
        Q_UNUSED(refreshed)
    }
    // Tested right before the switch: a disconnect during the core start has already asked for
    // `direct`, and the exit must not be selected after it.
    if (sequenceStale(gen)) co_return false;
    const auto clash = m_runner->clash();
    if (!clash) co_return false;
    // No probe outside the tunnel first: the only answer that counts is a public address seen
    // through `to-proxy`.
    const bool switched = co_await clash->switchSelector(QStringLiteral("to-proxy"));
    if (!switched) co_return false;
    if (!self) co_return false;
    for (int i = 0; i < 8; ++i) {
        if (sequenceStale(gen)) co_return false;
        const auto ip = co_await probeEgressOnce();
        if (!self) co_return false;
        if (ip && isPublicNonPrivate(*ip)) {
            if (sequenceStale(gen)) co_return false;
            // The address may differ from the one before the break. It is not put to the backend
            // here; the health check started by reconnect() does that on its first tick.
            m_exitIp = *ip;
            m_egressIdentity = m_profile ? m_profile->egressIdentity : std::nullopt;
            co_return true;
        }
        co_await pause(probeDelay(i));
        if (!self) co_return false;
    }
    // Traffic stays blocked during the pause before the next attempt, which selects the exit again
    // itself.
    co_await clash->switchSelector(QStringLiteral("block"));
    co_return false;
}

// ---- wake-up and network changes ---------------------------------------------------------------

void ConnectionService::pathMayHaveChanged(const QString &reason) {
    // Gathers a burst of change reports into one check. The first report sets `reconnecting`, so
    // later ones would fail the `connected` test; the running timer lets them through, and each
    // restarts it. With a settle time of 3 s, reports at 0 s and 2 s lead to one check at 5 s.
    const bool settling = m_settleTimer && m_settleTimer->isActive();
    if (!settling && (m_status != ConnStatus::connected || m_rehealing || m_reconnecting || m_userCancelled || m_closing))
        return; // nothing up to check, or a heal or reconnect verifies anyway
    log().info(kTag, QStringLiteral("path may have changed (%1): verify after settling").arg(reason));
    if (!settling) {
        stopHealthCheck();
        // Kept for the timer: if a disconnect or another sequence raises the generation while the
        // path settles, the check finds itself stale and does nothing.
        m_settleGeneration = ++m_generation;
        setStatus(ConnStatus::reconnecting);
    }
    m_settleReason = reason;
    if (!m_settleTimer) {
        m_settleTimer = new QTimer(this);
        m_settleTimer->setSingleShot(true);
        // Connected once, when the timer is made. The handler reads generation and reason as it
        // fires, so it uses the latest reason.
        QObject::connect(m_settleTimer, &QTimer::timeout, this,
                         [this] { detached(verifyPathAfterChange(m_settleGeneration, m_settleReason)); });
    }
    m_settleTimer->start(m_timing.pathSettle);
}

QCoro::Task<> ConnectionService::verifyPathAfterChange(int g, QString reason) {
    if (sequenceStale(g)) co_return;
    Activity activity(this);
    QPointer self(this);
    const auto ip = co_await probeEgressOnce();
    if (!self || sequenceStale(g)) co_return;
    // The same exit address means that the tunnel survived the change. Another address or none
    // leads to a heal. Only the health check has to be started again, as traffic polling was not
    // stopped when the change was reported.
    if (ip && !m_exitIp.isEmpty() && *ip == m_exitIp) {
        setStatus(ConnStatus::connected);
        startHealthCheck();
        log().info(kTag, QStringLiteral("path verified after ") + reason);
        co_return;
    }
    log().warn(kTag, QStringLiteral("path lost after %1 -> reheal").arg(reason));
    detached(reheal(reason));
}

// ---- re-heal ----------------------------------------------------------------------------------

QCoro::Task<> ConnectionService::reheal(QString reason) {
    if (m_userCancelled || m_rehealing || m_reconnecting || m_closing) co_return;
    Activity activity(this);
    QPointer self(this);
    // Set before the first suspension, so of several triggers arriving close together only one
    // heal runs.
    m_rehealing = true;
    const int g = ++m_generation;
    stopHealthCheck();
    stopTrafficPolling();
    log().warn(kTag, QStringLiteral("REHEAL start: ") + reason);
    try {
        co_await rehealSteps(g);
    } catch (...) {
        // co_await is not allowed inside a catch handler, so the fail-safe is started on its own
        // instead of being awaited.
        if (self && !m_closing)
            detached(failSafe(QStringLiteral("reheal: 异常 ") + errorText(std::current_exception())));
    }
    if (self)
        m_rehealing = false;
}

QCoro::Task<Result<NoData>> ConnectionService::repair() {
    // Disconnect-then-connect would pass `direct` between the two, and from the error state reopen
    // what the fail-safe closed.
    QPointer self(this);
    // A connect under way is the repair: its outcome is the answer, not an instant "已连接".
    bool waited = false;
    // m_closing belongs in the condition: pause() returns at once while closing, and without the
    // test the loop would spin.
    while (self && m_status == ConnStatus::connecting && !m_closing) {
        waited = true;
        co_await pause(ms(50));
    }
    if (!self || m_closing) co_return cancelledConnect();
    if (waited) {
        if (m_status == ConnStatus::connected) co_return Result<NoData>::local(true, QStringLiteral("已连接"));
        co_return failConnect(m_lastError.isEmpty() ? kFailClosed : m_lastError, QStringLiteral("REPAIR_FAILED"));
    }
    // Without a profile or a session there is nothing to heal, so a normal connect is made. The
    // error state with a profile goes on to the heal below, which blocks first.
    if (m_status == ConnStatus::disconnected || !m_profile)
        co_return co_await connect();
    Activity activity(this);
    if (!m_rehealing && !m_reconnecting && !m_closing) {
        co_await reheal(QStringLiteral("diagnosis_repair"));
    } else {
        // A heal already under way is the repair.
        while (self && (m_rehealing || m_reconnecting) && !m_closing)
            co_await pause(ms(50));
    }
    if (!self || m_closing) co_return cancelledConnect();
    // reheal() returns nothing, so the status is the answer. A failed heal starts the fail-safe
    // without waiting for it, and m_lastError may not be written yet; hence the fixed text below.
    if (m_status == ConnStatus::connected) co_return Result<NoData>::local(true, QStringLiteral("已连接"));
    co_return failConnect(kFailClosed, QStringLiteral("REPAIR_FAILED"));
}

// Replaces the core and the profile in one pass: block, stop, fetch, lock the guard, start,
// switch, probe, verify. A failure ends in failSafe(); a stale generation ends it silently,
// because whatever raised the number now owns the state.
QCoro::Task<> ConnectionService::rehealSteps(int g) {
    QPointer self(this);
    // Nothing leaves the machine outside the tunnel while healing.
    if (const auto clash = m_runner->clash()) {
        co_await clash->switchSelector(QStringLiteral("block"));
        if (!self) co_return;
    }
    setStatus(ConnStatus::reconnecting);
    co_await m_runner->stopCore();
    if (!self || sequenceStale(g)) co_return;

    const auto profile = co_await refetchProfile();
    if (!self) co_return;
    if (!profile) {
        detached(failSafe(QStringLiteral("reheal: profile 重拉失败")));
        co_return;
    }
    if (sequenceStale(g)) co_return;

    // The refetched profile may name another exit: the guard follows it before the core starts.
    const bool locked = co_await lockGuard();
    if (!self) co_return;
    if (sequenceStale(g)) co_return;
    if (!locked) {
        if (!m_closing) detached(failSafe(QStringLiteral("reheal: guard not in force")));
        co_return;
    }
    // Built only after the guard was locked, so the core gets the address the guard has just
    // prepared for the refetched server, not the earlier one.
    const ConnectionProfile fresh = coreProfile();
    const CoreStartResult start = co_await m_runner->ensureCoreStarted(fresh);
    if (!self) co_return;
    if (start.ok) {
        const bool refreshed = co_await m_guard->refresh();
        if (!self) co_return;
        Q_UNUSED(refreshed)
    }
    if (!start.ok) {
        // The core's message can be long; the log takes its first 200 characters.
        log().warn(kTag, QStringLiteral("reheal core start: ") + start.code.value_or(QString()) + QLatin1Char(' ') + start.message.left(200));
        if (!m_closing) detached(failSafe(QStringLiteral("reheal: 重起核失败")));
        co_return;
    }
    if (sequenceStale(g)) co_return;

    const auto clash = m_runner->clash();
    if (!clash) {
        detached(failSafe(QStringLiteral("reheal: clash null")));
        co_return;
    }
    const bool switched = co_await clash->switchSelector(QStringLiteral("to-proxy"));
    if (!self) co_return;
    if (!switched) {
        detached(failSafe(QStringLiteral("reheal: 切to-proxy失败")));
        co_return;
    }

    // Unlike the other probe loops, this one stops at any address. The backend's verdict below
    // decides whether it counts.
    std::optional<QString> ip;
    for (int i = 0; i < 8; ++i) {
        if (sequenceStale(g)) co_return;
        ip = co_await probeEgressOnce();
        if (!self) co_return;
        if (ip) break;
        co_await pause(probeDelay(i));
        if (!self) co_return;
    }
    if (sequenceStale(g)) co_return;
    if (!ip) {
        detached(failSafe(QStringLiteral("reheal: 重起后探不到出口")));
        co_return;
    }

    const EgressVerdict verdict = co_await verifyEgress(*ip);
    if (!self) co_return;
    // A disconnect during the verification has the last word.
    if (sequenceStale(g)) co_return;
    m_egressVerdict = verdict;
    // Stricter than a health tick: `unknown` fails as well. The core and the profile are new here,
    // so without the backend's confirmation nothing says that this exit is the right one.
    if (verdict == EgressVerdict::ok) {
        m_exitIp = *ip;
        m_egressIdentity = profile->egressIdentity;
        setStatus(ConnStatus::connected);
        m_lastRehealAt = Clock::nowUtc();
        startHealthCheck();
        startTrafficPolling();
        m_lastError.clear();
        log().info(kTag, QStringLiteral("REHEAL ok · egress ") + maskIp(*ip));
    } else {
        detached(failSafe(QStringLiteral("reheal: 自愈后核验未通过(verdict=") + verdictText(verdict) + QStringLiteral(")")));
    }
}

// Replaces m_profile only with a fetched profile that has a handshake. On a failed request, an
// unusable answer or an exception the old one stays and nullopt is returned.
QCoro::Task<std::optional<ConnectionProfile>> ConnectionService::refetchProfile() {
    QPointer self(this);
    try {
        const QString deviceId = co_await m_deviceIdStore->getOrCreateDeviceId();
        if (!self) co_return std::nullopt;
        const auto result = co_await getProfile(deviceId);
        if (!self) co_return std::nullopt;
        if (result.ok() && result.hasData() && result.data()->hasHandshake()) {
            // A copy is returned: GCC 12 moves from a member named in co_return, emptying it.
            const ConnectionProfile fetched = *result.data();
            m_profile = fetched;
            co_return fetched;
        }
    } catch (...) {
    }
    co_return std::nullopt;
}

// ---- traffic ----------------------------------------------------------------------------------

void ConnectionService::startTrafficPolling() {
    // Clears the last reading, so the first rate of the new polling is not worked out against
    // counters of an earlier core.
    stopTrafficPolling();
    m_lastSnapshot.reset();
    m_trafficTimer = new QTimer(this);
    m_trafficTimer->setInterval(m_timing.trafficInterval);
    QObject::connect(m_trafficTimer, &QTimer::timeout, this, [this] { detached(onTrafficTick()); });
    // The timer exists even while nobody watches: its presence marks that polling is due, and
    // setTrafficWatched() starts it later.
    if (m_trafficWatched)
        m_trafficTimer->start();
}

void ConnectionService::setTrafficWatched(bool watched) {
    if (watched == m_trafficWatched)
        return;
    m_trafficWatched = watched;
    if (!m_trafficTimer)
        return;
    if (!watched) {
        m_trafficTimer->stop();
        return;
    }
    m_trafficTimer->start();
    // Reads at once instead of an interval later. The last reading was kept while unwatched, so
    // the first rate is the average over the gap: 60,000,000 bytes more after 60 s shows as
    // 1,000,000 bytes per second.
    detached(onTrafficTick());
}

// Publishes zero figures even if no timer was running, so listeners do not keep showing the last
// rate of an ended session.
void ConnectionService::stopTrafficPolling() {
    if (m_trafficTimer) {
        m_trafficTimer->stop();
        m_trafficTimer->deleteLater();
        m_trafficTimer = nullptr;
    }
    m_lastSnapshot.reset();
    m_traffic = Traffic{};
    publishTraffic(m_traffic);
}

QCoro::Task<> ConnectionService::onTrafficTick() {
    const auto clash = m_runner->clash();
    if (!clash) co_return;
    QPointer self(this);
    // Identifies the polling run this reading belongs to. A restart creates another timer, and
    // QPointer turns null when the old one is deleted, so a new timer at the same address is not
    // mistaken for it.
    QPointer<QTimer> timer = m_trafficTimer;
    const auto snapshot = co_await clash->getConnectionsSnapshot();
    // Polling stopped or restarted while the reading was on its way: the zero figures stand.
    if (!self || !snapshot || !timer || timer != m_trafficTimer) co_return;

    const std::optional<ClashConnSnapshot> previous = m_lastSnapshot;
    m_lastSnapshot = snapshot;
    const Traffic traffic = trafficFrom(previous, *snapshot);
    m_traffic = traffic;
    publishTraffic(traffic);
}

// Rates need two readings, so the first one gives totals with zero rates. From 1,048,576 to
// 3,145,728 bytes sent in 2 s, upRate is 1,048,576 bytes per second and upTotalMb is 3. Counters
// that fall, as after a core restart, would give a negative rate and are held at 0. Without
// elapsed time the division is skipped.
Traffic ConnectionService::trafficFrom(const std::optional<ClashConnSnapshot> &previous,
                                       const ClashConnSnapshot &next) {
    Traffic traffic;
    if (previous) {
        const double dt = std::chrono::duration<double>(next.takenAt - previous->takenAt).count();
        if (dt > 0) {
            traffic.upRate = std::max(0.0, (next.uploadTotal - previous->uploadTotal) / dt);
            traffic.downRate = std::max(0.0, (next.downloadTotal - previous->downloadTotal) / dt);
        }
    }
    traffic.upTotalMb = next.uploadTotal / 1048576.0;
    traffic.downTotalMb = next.downloadTotal / 1048576.0;
    return traffic;
}

// ---- prewarm ----------------------------------------------------------------------------------

QCoro::Task<> ConnectionService::prewarm() {
    // Does ahead of time what connect() would otherwise wait for. A failure is dropped without
    // status or message, because connect() fetches the profile and ensures the core itself and
    // reports what goes wrong.
    if (m_closing) co_return;
    Activity activity(this);
    QPointer self(this);
    try {
        if (!m_profile) {
            const QString deviceId = co_await m_deviceIdStore->getOrCreateDeviceId();
            if (!self) co_return;
            const auto result = co_await getProfile(deviceId);
            if (!self) co_return;
            if (!result.ok() || !result.hasData() || !result.data()->hasHandshake()) co_return;
            m_profile = *result.data();
        }
        if (m_closing) co_return;
        // A copy, since clearSession() may empty m_profile while the start is still running.
        const ConnectionProfile profile = *m_profile;
        co_await m_runner->prewarm(profile);
        if (!self) co_return;
        log().info(kTag, QStringLiteral("prewarm done (core ready · selector=direct)"));
    } catch (...) {
    }
}

} // namespace tavro
