/*
 * Turns a connection mode into a firewall policy and has the platform's firewall facility put it
 * in force. prepare resolves the exit server and the backend into the endpoints that policyFor
 * copies, so it has to finish before set asks for a mode whose rules should name them. set also
 * pins the backend's address and writes the mode to a JSON state file; reconcileAtStart compares
 * that file with the rules in force to tell how the last run ended.
 */
#include "service/tunnel/tunnel_guard.h"
#include "api/host_pins.h"
#include "build_config.h"
#include "platform/assets.h"
#include "platform/platform.h"
#include "service/logging/app_logger.h"
#include "service/tunnel/singbox_runner.h"
#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostInfo>
#include <QSaveFile>
#include <QUrl>
#include <nlohmann/json.hpp>
#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace tavro {
namespace {
const QString kTag = QStringLiteral("guard");
constexpr int kResolveTimeoutMs = 5000;

// Literal addresses as they are; names through the system's resolver, bounded.
QCoro::Task<QList<QHostAddress>> resolve(QString host) {
    const QHostAddress literal(host);
    if (!literal.isNull())
        co_return QList<QHostAddress>{literal};
    if (host.isEmpty())
        co_return QList<QHostAddress>{};
    // The outer optional tells no answer yet from an answer without addresses: an empty list also
    // ends the wait at once.
    auto answer = std::make_shared<std::optional<QList<QHostAddress>>>();
    QObject context;
    const int id = QHostInfo::lookupHost(host, &context, [answer](const QHostInfo &info) { *answer = info.addresses(); });
    QElapsedTimer waited;
    waited.start();
    // Waits in short sleeps instead of blocking, because the event loop has to run for the
    // lookup's callback to arrive.
    while (!*answer && waited.elapsed() < kResolveTimeoutMs)
        co_await QCoro::sleepFor(std::chrono::milliseconds(20));
    if (!*answer)
        QHostInfo::abortHostLookup(id);
    co_return answer->value_or(QList<QHostAddress>{});
}

QList<platform::guard::Endpoint> endpoints(const QList<QHostAddress> &addresses, quint16 port) {
    QList<platform::guard::Endpoint> out;
    for (const QHostAddress &a : addresses)
        if (!a.isLoopback()) // loopback passes anyway
            out.append({a, port});
    return out;
}
} // namespace

TunnelGuard::TunnelGuard(bool enabled, std::shared_ptr<platform::FirewallGuard> facility, QObject *parent)
    : QObject(parent), m_enabled(enabled), m_facility(std::move(facility)) {}

bool TunnelGuard::enabledByBuild() {
#if TAVRO_DEV_OVERRIDES
    return qEnvironmentVariable("TAVRO_GUARD") == QLatin1String("on");
#else
    return true;
#endif
}

QString TunnelGuard::stateFilePath() { return platform::joinPath(platform::supportDir(), QStringLiteral("guard_state.json")); }

QCoro::Task<> TunnelGuard::prepare(QString serverHost, quint16 serverPort) {
    // This object may be deleted while a lookup is pending, so self is tested after each co_await
    // before a member is touched.
    QPointer self(this);
    const QList<QHostAddress> server = co_await resolve(serverHost);
    if (!self)
        co_return;
    // The server list is replaced even by an empty one, so the exit of an earlier session does not
    // stay permitted.
    m_server = endpoints(server, serverPort);
    if (m_server.isEmpty())
        AppLogger::instance().warn(kTag, QStringLiteral("exit server not resolved: the guard permits no exit"));
    const QUrl backend(BuildConfig::backendUrl());
    const QList<QHostAddress> backendAddresses = co_await resolve(backend.host());
    if (!self)
        co_return;
    if (!backendAddresses.isEmpty()) {
        // A port named in the URL wins; without one, http gives 80 and other schemes 443.
        m_backend = endpoints(backendAddresses, quint16(backend.port(backend.scheme() == QLatin1String("http") ? 80 : 443)));
        m_backendHost = backend.host();
    }
}

std::optional<QString> TunnelGuard::serverAddress() const {
    if (m_server.isEmpty())
        return std::nullopt;
    return m_server.first().address.toString();
}

platform::guard::Policy TunnelGuard::policyFor(Mode mode) const {
    platform::guard::Policy p;
    p.mode = mode;
    // A none policy carries nothing but its mode, so addresses resolved in between do not make it
    // differ from the last one.
    if (mode == Mode::none)
        return p;
    p.server = m_server;
    p.backend = m_backend;
    p.allowLan = m_allowLan;
#ifdef Q_OS_UNIX
    p.clientUid = ::getuid();
#endif
    // The adapter is looked up anew on each call, which is how refresh can get a different policy
    // once the adapter exists.
    if (mode == Mode::locked)
        p.tunLuid = platform::tunnelInterfaceLuid(p.tunInterface);
    p.coreProgram = platform::coreProgramPath();
    p.clientProgram = QCoreApplication::applicationFilePath();
    return p;
}

QCoro::Task<bool> TunnelGuard::set(Mode mode) {
    // Stored before the enabled check, so mode() follows the latest request even where no rules
    // are applied.
    m_mode = mode;
    if (!m_enabled)
        co_return true;
    // While the guard holds, lookups outside the tunnel are refused: the backend is reached by the
    // address the rules permit.
    if (mode == Mode::none)
        hostpins::unpin(m_backendHost);
    else if (!m_backend.isEmpty())
        hostpins::pin(m_backendHost, m_backend.first().address);
    QPointer self(this);
    const platform::guard::Policy wanted = policyFor(mode);
    // Stored before the wait below: a call that is already applying finds this policy in its loop
    // and applies it too.
    m_wanted = wanted;
    // Recorded before the rules change. If the process dies while going to none, the file says
    // none and the next start removes the leftover rules.
    recordMode(mode);
    // One application at a time; whoever runs applies the newest wish until it is in force.
    while (self && m_applying)
        co_await QCoro::sleepFor(std::chrono::milliseconds(10));
    if (!self)
        co_return false;
    m_applying = true;
    const auto facility = m_facility ? m_facility : platform::firewallGuard();
    bool ok = true;
    // The wish is read again on each round, since another call may replace it during the await. If
    // blocked is asked for while locked is being applied, the loop finishes locked, sees the
    // difference and applies blocked.
    while (self && m_wanted && (!m_applied || !(*m_applied == *m_wanted))) {
        const platform::guard::Policy next = *m_wanted;
        ok = co_await facility->apply(next);
        if (!self)
            co_return false;
        if (!ok) {
            // After a failure it is not known which rules hold, so the next call must apply again
            // instead of skipping an unchanged policy.
            m_applied.reset();
            AppLogger::instance().error(kTag, QStringLiteral("apply ") + platform::guard::modeName(next.mode) + QStringLiteral(" failed"));
            break;
        }
        m_applied = next;
        AppLogger::instance().info(kTag, QStringLiteral("mode ") + platform::guard::modeName(next.mode));
    }
    m_applying = false;
    // Compares with this call's own policy, so a call overtaken by a later, different one answers
    // false.
    co_return ok && m_applied && *m_applied == wanted;
}

QCoro::Task<bool> TunnelGuard::refresh() {
    if (!m_enabled || m_mode == Mode::none)
        co_return true;
    const bool ok = co_await set(m_mode);
    co_return ok;
}

QCoro::Task<bool> TunnelGuard::reconcileAtStart() {
    if (!m_enabled)
        co_return false;
    QPointer self(this);
    const auto facility = m_facility ? m_facility : platform::firewallGuard();
    const platform::GuardStatus inForce = co_await facility->status();
    if (!self)
        co_return false;
    const std::optional<Mode> recorded = recordedMode();
    if (inForce.mode == Mode::none) {
        if (recorded && *recorded != Mode::none)
            recordMode(Mode::none); // a reboot took the rules: nothing holds traffic any more
        co_return false;
    }
    if (!recorded || *recorded == Mode::none) {
        AppLogger::instance().warn(kTag, QStringLiteral("rules found without a session: removed"));
        const bool cleared = co_await facility->clear();
        Q_UNUSED(cleared)
        co_return false;
    }
    AppLogger::instance().warn(kTag, QStringLiteral("abnormal end of the last run: traffic stays blocked"));
    // Has to run before set, which builds the pin and the policy from m_backend and then
    // overwrites the file that holds the recorded endpoints.
    restoreBackend(); // the blocked rules keep the backend reachable for a reconnect
    const bool blocked = co_await set(Mode::blocked);
    Q_UNUSED(blocked) // whatever the outcome, the earlier rules still hold
    co_return true;
}

void TunnelGuard::recordMode(Mode mode) {
    const QString path = stateFilePath();
    QDir().mkpath(QFileInfo(path).absolutePath());
    // QSaveFile replaces the old record only on commit, so a crash or a short write leaves the
    // previous one whole.
    QSaveFile out(path);
    nlohmann::json backend = nlohmann::json::array();
    for (const auto &e : m_backend)
        backend.push_back({{"address", e.address.toString().toStdString()}, {"port", e.port}});
    const std::string text = nlohmann::json{{"mode", platform::guard::modeName(mode).toStdString()},
                                            {"backendHost", m_backendHost.toStdString()},
                                            {"backend", backend}}
                                 .dump();
    if (out.open(QIODevice::WriteOnly) && out.write(text.data(), qint64(text.size())) == qint64(text.size()))
        out.commit();
}

void TunnelGuard::restoreBackend() {
    QFile in(stateFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return;
    // With exceptions turned off, damaged text gives a discarded value, which fails the object
    // test below.
    const auto j = nlohmann::json::parse(in.readAll().toStdString(), nullptr, false);
    if (!j.is_object())
        return;
    QList<platform::guard::Endpoint> restored;
    for (const auto &e : j.value("backend", nlohmann::json::array())) {
        // A bad entry is skipped without losing the others. A negative or fractional port stops
        // here; 70000 passes and is dropped by the range check.
        if (!e.is_object() || !e.value("address", nlohmann::json()).is_string() || !e.value("port", nlohmann::json()).is_number_unsigned())
            continue;
        const QHostAddress address(QString::fromStdString(e["address"].get<std::string>()));
        const unsigned port = e["port"].get<unsigned>();
        if (!address.isNull() && port > 0 && port < 65536)
            restored.append({address, quint16(port)});
    }
    const auto host = j.value("backendHost", nlohmann::json());
    // Host and endpoints change together or not at all, because set pins the host to the first
    // endpoint.
    if (!restored.isEmpty() && host.is_string()) {
        m_backend = restored;
        m_backendHost = QString::fromStdString(host.get<std::string>());
    }
}

// A missing or unparsable file gives no mode, which reconcileAtStart treats like a recorded none.
std::optional<TunnelGuard::Mode> TunnelGuard::recordedMode() {
    QFile in(stateFilePath());
    if (!in.open(QIODevice::ReadOnly))
        return std::nullopt;
    const auto j = nlohmann::json::parse(in.readAll().toStdString(), nullptr, false);
    if (!j.is_object() || !j.contains("mode") || !j["mode"].is_string())
        return std::nullopt;
    return platform::guard::modeFromName(QString::fromStdString(j["mode"].get<std::string>()));
}

} // namespace tavro
