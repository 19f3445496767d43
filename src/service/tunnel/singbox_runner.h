#pragma once
// Owns the proxy core sing-box as a child process: copies the core out of the assets into the
// support directory, writes its run configuration for a connection profile, starts it, waits for
// its control API, and stops and cleans up again. It decides nothing about routing: a fresh core
// routes everything `direct` until the connection service switches the selector.
#include "service/tunnel/clash_api.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QProcess>
#include <QString>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <vector>


namespace tavro {

struct ConnectionProfile;

// Outcome of a start request; on failure `message` is shown to the user as the connection error.
struct CoreStartResult {
    bool ok = false;
    QString message;
    std::optional<QString> code; // absent on success

    static constexpr const char *kStartingTimeout = "STARTING_TIMEOUT";
    static constexpr const char *kNotAdmin = "NOT_ADMIN";
    static constexpr const char *kAssetMissing = "ASSET_MISSING";
    static constexpr const char *kConfigInvalid = "CONFIG_INVALID";
    static constexpr const char *kCoreExit = "CORE_EXIT";
    static constexpr const char *kClashTimeout = "CLASH_TIMEOUT";

    static CoreStartResult success(QString message) { return {true, std::move(message), std::nullopt}; }
    static CoreStartResult failure(const char *code, QString message) {
        return {false, std::move(message), QString::fromLatin1(code)};
    }
    bool hasCode(const char *c) const { return code && *code == QLatin1String(c); }
};

// Every delay of a start and a stop (SingboxRunner::Timing); tests scale them down.
struct SingboxRunnerTiming {
    int startWaitStepMs = 50;      // a second caller re-checks `starting` this often
    int startWaitCapMs = 15000;    // ... for at most this long
    std::vector<int> pollDelaysMs{200, 200, 300, 500, 800}; // after the first five version polls
    int pollDelayLaterMs = 1000;   // after every later poll
    int pollBudgetMs = 30000;      // polling stops once the delays reach this total (33 polls)
    int conflictRetryPauseMs = 800; // after the adapter clean-up, before the second attempt
    int killSettleMs = 1000;       // after each kill of residual cores
    int killRetries = 8;           // further kills when a core survives the first
    int stopSettleMs = 1000;       // after terminating the held core
    ClashApi::Timing clash;        // the control API client's own time limits
    // Not durations, but kept with them so tests can shrink them: each core log file rotates at this
    // size into .1 .. .keep, like the application log.
    qint64 coreLogRotateBytes = 1048576;
    int coreLogKeep = 3;

    // Every duration multiplied by `factor` (tests).
    static SingboxRunnerTiming scaled(double factor);
};

class SingboxRunner : public QObject {
    Q_OBJECT
public:
    using Timing = SingboxRunnerTiming;

    explicit SingboxRunner(Timing timing = {}, QObject *parent = nullptr);
    ~SingboxRunner() override;

    // Reuses an answering core, waits for a start in progress, or starts a new core (at most two
    // attempts). Expected failures are results; an unexpected error is passed on after `starting`
    // has been cleared. Starts, prewarms and stops take turns in the order they were asked for, so
    // a stop never pulls the run configuration or the control client from under a newer core.
    QCoro::Task<CoreStartResult> ensureCoreStarted(ConnectionProfile profile);
    // Exactly ensureCoreStarted; the caller (the prewarm after sign-in) ignores the result.
    QCoro::Task<CoreStartResult> prewarm(ConnectionProfile profile);
    // Selector to `direct`, terminate, kill residual cores, delete run_config.json. Never fails.
    // Waits for the operation before it (a start in progress) to end first.
    QCoro::Task<> stopCore();

    // A core is held when both are present; every control API call goes through clash().
    QProcess *process() const { return m_process; }
    std::shared_ptr<ClashApi> clash() const { return m_clash; }
    bool holdsCore() const { return m_process && m_clash; }
    bool isStarting() const { return m_starting; }
    // The `run_config.json` of the held core (empty when none).
    QString runConfigFile() const { return m_runConfigFile.value_or(QString()); }
    // While held, stopCore leaves the selector as it is and a core started anew begins on `block`:
    // a heal that has blocked traffic never lets it pass outside the tunnel on its way.
    void setHoldBlocked(bool on) { m_holdBlocked = on; }
    // "允许访问局域网" for the next core start; a held core started otherwise is started afresh.
    void setAllowLan(bool on) { m_allowLan = on; }
    // The control API's secret of the held core, if one was made (kept out of exported logs).
    const std::optional<QString> &controlSecret() const { return m_secret; }
    // <support dir>/sidecar, where the core, its run configuration and its logs live.
    static QString sidecarDir();
    // What of a profile reaches the core's run configuration, as one comparable text: a held core
    // started for another exit or account is never reused.
    static QString profileDigest(const ConnectionProfile &profile);
    // At start: a run configuration an earlier run left behind (it died before its stop) holds
    // that account's keys; no core reads it any more.
    static void removeStaleRunConfig();
    // The loopback port the held core's control API was told to listen on (0 when none).
    quint16 controlPort() const { return m_controlPort; }
    // Tests: where the next starts put the control API (default: a port free at that moment).
    void setControlPortPicker(std::function<quint16()> picker) { m_pickPort = std::move(picker); }

private:
    // One operation at a time, first come first served. A waiter gives up after `capMs` (< 0: never).
    QCoro::Task<std::optional<quint64>> takeTurn(int capMs);
    void endTurn(quint64 ticket);
    struct Turn;
    QCoro::Task<> stopHeld(); // stopCore's work, inside a turn already taken
    QCoro::Task<CoreStartResult> startSequence(ConnectionProfile profile);
    QCoro::Task<CoreStartResult> attempt(ConnectionProfile profile);
    QCoro::Task<bool> heldCoreAnswers();
    QCoro::Task<bool> isElevated();
    QCoro::Task<bool> singboxProcessExists();
    QCoro::Task<> killCores();
    QCoro::Task<> killResidual();
    QCoro::Task<> cleanupOrphanTunAdapter();
    QCoro::Task<> sleep(int ms);
    QString extractSidecar();                                        // throws on failure
    void extractAssetIfNeeded(const QString &assetKey, const QString &target); // throws on failure
    QCoro::Task<QString> writeRunConfig(QString sidecarDir, QString secret, ConnectionProfile profile, quint16 port);
    static quint16 freeLoopbackPort();
    static bool looksLikePortTaken(const QString &text);
    static constexpr int kPortRetries = 3;
    static QString genSecret();
    static QString readLogTail(const QString &file);
    static bool looksLikeTunAdapterConflict(const QString &text);

    Timing m_timing;
    QPointer<QProcess> m_process;
    std::shared_ptr<ClashApi> m_clash;
    std::optional<QString> m_secret;
    std::optional<QString> m_runConfigFile;
    quint16 m_controlPort = 0;
    bool m_starting = false;
    std::deque<quint64> m_turns; // tickets waiting, the running operation's first
    quint64 m_lastTicket = 0;
    std::function<quint16()> m_pickPort;
    bool m_holdBlocked = false;
    bool m_allowLan = false;
    QString m_profileDigest; // of the profile the held core was started from
};

} // namespace tavro
