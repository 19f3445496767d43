#pragma once
// Test helper around the fake proxy core (fakes/core, target tavro-fake-core).
//
// The fake core is started exactly like sing-box (`run -c <run_config.json>`) and listens where the
// configuration's experimental.clash_api.external_controller says. Since the product template fixes
// 127.0.0.1:19090, tests copy the template with another loopback port (prepareAssets) and point
// TAVRO_CLASH_API_URL at it. FakeCoreEnv does all of that for a test.
//
// Simulated tunnel exit ("exit endpoints"): the fake core serves, on 127.0.0.1:$TAVRO_FAKE_EXIT_PORT
// (an ephemeral port when unset or 0; the bound port is written to "fake_core_exit_port" beside the
// run configuration), while it runs:
//   GET /cdn-cgi/trace        text "fl=…\nh=…\nip=<addr>\nts=…\n…" (no ip= line when the address is absent)
//   GET /?format=json (any path with format=json)   {"ip":"<addr>"} ({} when absent)
// <addr> is the exit address while `to-proxy` is selected, TAVRO_FAKE_DIRECT_IP (default: the
// caller's own address, 127.0.0.1) while `direct`, and nothing while `block` (the connection is
// closed at once; TAVRO_FAKE_BLOCK=hang keeps it open without an answer instead).
// So the exit-IP probe settings are:
//   TAVRO_PROBE_TRACE_URL = http://127.0.0.1:<exit port>/cdn-cgi/trace
//   TAVRO_PROBE_ECHO_URL  = http://127.0.0.1:<exit port>/?format=json
//
// Environment of the fake core (inherited from the test process through the runner):
//   TAVRO_FAKE_EXIT_PORT       port of the exit endpoints (fixed across restarts when set)
//   TAVRO_FAKE_EXIT_IP         exit address; "none" = absent. A comma list gives one entry per start
//                              of the core (counted in TAVRO_FAKE_STATE_DIR), the last entry repeating:
//                              "none,45.77.10.20" = no address on the first start, public afterwards.
//                              Default 45.77.10.20. Private ("10.8.0.2") or IPv6 ("2a01:4f8::2") as written.
//   TAVRO_FAKE_DIRECT_IP       address answered while `direct` (default: the caller's address)
//   TAVRO_FAKE_BLOCK           "close" (default) or "hang"
//   TAVRO_FAKE_EXIT_DELAY_MS   delay before each exit endpoint answer
//   TAVRO_FAKE_JOURNAL         JSON-lines journal: start, every selector change, stop, exit
//   TAVRO_FAKE_STATE_DIR       where the start counter lives (default: the run configuration's dir)
//   TAVRO_FAKE_FAIL_LINE       write this text (may hold several lines) to stderr and exit 1 at start…
//   TAVRO_FAKE_FAIL_STARTS     …for the first N starts (default 1; "all" = every start)
//   TAVRO_FAKE_NO_API=1        never open the control API
//   TAVRO_FAKE_API_MUTE=1      accept control API connections but never answer
//   TAVRO_FAKE_API_GARBAGE=1   answer every control API request with 200 and an HTML body
//   TAVRO_FAKE_DIE_AFTER_MS    exit (code 1, FATAL line) N ms after start
//   TAVRO_FAKE_START_DELAY_MS  open the control API only after N ms (slow start)
//   TAVRO_FAKE_API_UNREADY=1   answer /version with 503 (not ready yet), each poll counted in
//                              "fake_core_version_polls" (one line each) in TAVRO_FAKE_STATE_DIR
//   TAVRO_FAKE_SPEW_BYTES      write about this many bytes of DEBUG lines to stderr at start
//   TAVRO_FAKE_SLOW_EXIT_MS    after SIGTERM, keep serving N ms before exiting ("stop" is journalled at once)
//   TAVRO_FAKE_UP_RATE / TAVRO_FAKE_DOWN_RATE   bytes per second added while `to-proxy` (20000/150000)
//   TAVRO_FAKE_VERSION         version text (default "sing-box 1.12.8")
//
// Control endpoint (needs the run configuration's secret as bearer, like the API itself):
//   POST /fake/control {"exit_ip": "…" | null, "api_mute": bool, "api_garbage": bool,
//                       "die_after_ms": n, "reset_counters": true, "block": "close"|"hang",
//                       "exit_delay_ms": n, "slow_exit_ms": n}  -> 204; changes last until the process ends.
//   GET  /fake/state   -> {"selected": "...", "exit_ip": ..., "uploadTotal": n, "downloadTotal": n, "pid": n}
#include "fake_system_commands.h"
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <memory>
#include <optional>

namespace tavro::test {

// One line of the fake core's journal.
struct FakeCoreEvent {
    QString time;   // local ISO time stamp
    qint64 ms = 0;  // milliseconds since the epoch (ordering)
    qint64 pid = 0; // the fake core's process id
    QString event;  // "start", "select", "stop" (terminated), "exit" (ended by itself)
    QString name;   // "select": the new member; "start": the initial member
    QString from;   // "select": the member before
};

class FakeCoreControl {
public:
    // The built fake core executable and the product's template asset.
    static QString binaryPath();
    static QString templatePath();
    // A currently free loopback port (bound once on port 0 and released).
    static quint16 freePort();
    // Fills <assetsDir>/sidecar with the fake core named like the real one and the template with
    // its control API on 127.0.0.1:<apiPort>. False on any file error.
    static bool prepareAssets(const QString &assetsDir, quint16 apiPort);

    static QList<FakeCoreEvent> readJournal(const QString &path);
    // The selector members chosen, in order, as the journal tells ("start" entries give the default).
    static QStringList selections(const QString &journalPath);

    // The secret of a written run configuration ("" when unreadable).
    static QString secretOf(const QString &runConfigPath);
    // POST /fake/control on the core's API; true on 204.
    static QCoro::Task<bool> control(QString apiBaseUrl, QString secret, nlohmann::json changes);
    static QCoro::Task<std::optional<nlohmann::json>> state(QString apiBaseUrl, QString secret);
};

// Everything a test needs to run the real runner against the fake core: a temp assets dir with the
// fake core as "sing-box", free ports for the API and the exit endpoints, a journal, and the
// environment (TAVRO_ASSETS_DIR, TAVRO_CLASH_API_URL, TAVRO_FAKE_EXIT_PORT, TAVRO_FAKE_JOURNAL,
// TAVRO_PROBE_TRACE_URL, TAVRO_PROBE_ECHO_URL) set for the process, and FakeSystemCommands installed
// (elevated, scoped to <support dir>/sidecar). Construct it after TestEnv. Fault variables are left
// to the test; the destructor unsets every TAVRO_FAKE_* it knows and restores the native commands.
class FakeCoreEnv {
public:
    explicit FakeCoreEnv(const QString &rootDir);
    ~FakeCoreEnv();
    bool ok() const { return m_ok; }
    QString assetsDir() const { return m_assetsDir; }
    QString journalPath() const { return m_journal; }
    QString apiUrl() const;
    QString traceUrl() const;
    QString echoUrl() const;
    quint16 apiPort() const { return m_apiPort; }
    quint16 exitPort() const { return m_exitPort; }
    QList<FakeCoreEvent> journal() const { return FakeCoreControl::readJournal(m_journal); }
    FakeSystemCommands &commands() { return *m_commands; }
    std::shared_ptr<FakeSystemCommands> commandsPtr() const { return m_commands; }

private:
    std::shared_ptr<FakeSystemCommands> m_commands;
    bool m_ok = false;
    QString m_assetsDir, m_journal;
    quint16 m_apiPort = 0, m_exitPort = 0;
};

} // namespace tavro::test
