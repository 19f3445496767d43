#pragma once
// Client of the proxy core's local control API (Clash-compatible). Every call turns every failure
// (refused, timed out, unexpected status or body) into a neutral answer: callers poll it while the
// core may be starting, dying or restarting, and decide themselves what "no answer" means.
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QMetaType>
#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>


namespace tavro {

// One reading of the core's cumulative byte counters.
struct ClashConnSnapshot {
    double uploadTotal = 0;   // bytes sent since the core started
    double downloadTotal = 0; // bytes received since the core started
    // When the answer was parsed, on the monotonic clock: a wall clock set back or forward would
    // turn into a wrong rate.
    std::chrono::steady_clock::time_point takenAt;
};

// Rates and totals shown to the user; all zero whenever no traffic is being polled.
struct Traffic {
    double upRate = 0;      // bytes per second
    double downRate = 0;    // bytes per second
    double upTotalMb = 0;   // uploadTotal / 1048576
    double downTotalMb = 0; // downloadTotal / 1048576
    bool operator==(const Traffic &) const = default;
};

// The control API client's time limits (ClashApi::Timing).
struct ClashApiTiming {
    int connectTimeoutMs = 3000; // to connect and send the request
    int receiveTimeoutMs = 5000; // from then until the answer is complete
};

class ClashApi {
public:
    using Timing = ClashApiTiming;

    // baseUrl empty: the setting BuildConfig::clashApiUrl() ("http://127.0.0.1:19090"). Plain HTTP
    // only: the core's control API listens on loopback.
    explicit ClashApi(QString secret, Timing timing = {}, QString baseUrl = {});
    ~ClashApi();
    ClashApi(const ClashApi &) = delete;
    ClashApi &operator=(const ClashApi &) = delete;

    // GET /version: the text form of `version` on a 200 JSON object; nothing otherwise.
    QCoro::Task<std::optional<QString>> getVersion();
    // PUT /proxies/tavro-switch {"name": name}: true on 2xx.
    QCoro::Task<bool> switchSelector(QString name);
    // DELETE /connections: true on 2xx.
    QCoro::Task<bool> closeAllConnections();
    // GET /connections: the cumulative counters on a 200 JSON object; nothing otherwise.
    QCoro::Task<std::optional<ClashConnSnapshot>> getConnectionsSnapshot();

    QString baseUrl() const { return m_baseUrl; }
    // Asked before each request and again when its answer arrives: while it says no, nothing is sent
    // and an answer counts as none (the runner: "is this still our core, and its own socket?").
    void setGate(std::function<bool()> gate) { m_gate = std::make_shared<std::function<bool()>>(std::move(gate)); }

    struct Reply;       // status + body of one exchange (internal)
    struct Connections; // idle kept-alive connections to the core (internal)

private:
    QCoro::Task<std::optional<Reply>> request(QByteArray verb, QString path, QByteArray body);

    QString m_baseUrl;
    QString m_host;
    quint16 m_port = 80;
    QByteArray m_hostHeader;
    QByteArray m_basePath;
    QByteArray m_authorization;
    Timing m_timing;
    // Shared with calls in flight, so dropping the client while a poll runs is safe.
    std::shared_ptr<Connections> m_connections;
    std::shared_ptr<std::function<bool()>> m_gate;
};

} // namespace tavro

Q_DECLARE_METATYPE(tavro::Traffic)
Q_DECLARE_METATYPE(tavro::ClashConnSnapshot)
