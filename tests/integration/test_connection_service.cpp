// The connection service against real processes: the real runner starting the fake core, the fake
// backend in-process, the exit-IP probes asking the fake core's simulated exit. Every scenario ends
// with a shutdown and three checks: no core process and no running timer is left, and the fake
// core's selector journal shows the tunnel failing closed.
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "fake_core_control.h"
#include "memory_secure_store.h"
#include "model/profile.h"
#include "platform/firewall_guard.h"
#include "platform/system_commands.h"
#include "service/app_prefs.h"
#include "service/tunnel/connection_service.h"
#include "service/device_id.h"
#include "support/connection_timing.h"
#include "support/test_env.h"
#include <QCoro/QCoroTask>
#include <QDateTime>
#include <algorithm>
#include <tuple>
#include <QDir>
#include <QFileInfo>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtTest>
#include <csignal>
#include <functional>
#include <map>

using namespace tavro;
using namespace std::chrono_literals;
using tavro::fakes::FakeBackend;
using tavro::fakes::Fault;
using tavro::test::FakeCoreControl;
using tavro::test::FakeCoreEnv;
using tavro::test::FakeCoreEvent;
using json = nlohmann::json;

namespace {

// The exit the rig's backend expects for the account, and the one the fake core reports unless
// told otherwise. The log expectations `45.77.x.x` and `REHEAL ok · egress 45.77.` are cut from
// this address, so changing it means changing those texts as well.
const QString kExit = QStringLiteral("45.77.10.20");
const QString kPhone = QStringLiteral("13800000000");
const QString kNoLinePhone = QStringLiteral("13800000001");
// The message a user gets whenever the service gives up on the tunnel: an unconfirmed connect, a
// failed re-heal, an exhausted reconnect and a failed repair are all compared with this one text.
const QString kFailClosed = QStringLiteral("连接已断开，请手动重连");
const QString kProfilePath = QStringLiteral("/api/v1/customer/profile");
const QString kVerifyPath = QStringLiteral("/api/v1/customer/verify_egress");

// Process ids of running (not zombie) cores started from one sidecar directory: this test's own.
QList<qint64> corePids(const QString &sidecarDir) {
    QList<qint64> pids;
    // The exe links under /proc name resolved paths, so the directory has to be resolved in the
    // same way or a symlinked temp directory would match nothing. canonicalFilePath() gives an
    // empty string for a directory that does not exist. Without the return below, the prefix would
    // then shrink to "/" and match nearly every process.
    const QString dir = QFileInfo(sidecarDir).canonicalFilePath();
    if (dir.isEmpty()) return pids;
    for (const QString &entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool numeric = false;
        const qint64 pid = entry.toLongLong(&numeric);
        if (!numeric) continue;
        // The slash appended to the directory keeps `/tmp/x/sidecar` from also matching a program
        // in `/tmp/x/sidecar2`. Processes whose exe link cannot be read give an empty target and
        // drop out here too.
        if (!QFileInfo(QStringLiteral("/proc/%1/exe").arg(entry)).symLinkTarget().startsWith(dir + QLatin1Char('/')))
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (stat.open(QIODevice::ReadOnly)) {
            const QByteArray text = stat.readAll();
            // A stat line reads `pid (name) state ...`, and the name may itself hold spaces and
            // parentheses, so the last `)` is the one that ends it. In `42 (a) b) Z 1` that is the
            // one after `b`, and the state letter `Z` stands two characters further on.
            const int close = text.lastIndexOf(')');
            if (close > 0 && text.mid(close + 2, 1) == "Z") continue;
        }
        pids << pid;
    }
    return pids;
}

// One status signal as the rig received it. `ms` is wall-clock time at delivery, which makes it
// comparable with the journal's times. `exitIpSeen` is read from the service inside the slot, so a
// test can tell whether the fields were already set when listeners heard of the status.
struct StatusEvent {
    qint64 ms;
    ConnStatus status;
    QString exitIpSeen;
};

ConnectionService::Timing scaledTiming() { return test::scaledConnectionTiming(); }

// One scenario's world: temp dirs, fake core environment, backend, signed-in client, service.
struct Rig {
    // The order of these members matters. The fake core environment is built from `env.root()`,
    // and the service holds a raw pointer to `api`, which is built on `client`; destruction runs
    // in reverse, so the service goes before both. The recording lists come after `svc` and would
    // go before it, which is why cleanup() resets the service by hand first.
    test::TestEnv env;
    FakeCoreEnv core{env.root()};
    FakeBackend backend;
    // One in-memory store backs both the tokens and the device id. It belongs to the rig and not
    // to a service, so a second service from make() finds the same sign-in and the same device.
    std::shared_ptr<fakes::MemorySecureStore> store = std::make_shared<fakes::MemorySecureStore>();
    std::shared_ptr<TokenStorage> tokens = std::make_shared<TokenStorage>(store);
    std::unique_ptr<ApiClient> client;
    std::unique_ptr<CustomerApi> api;
    std::shared_ptr<DeviceIdStore> ids = std::make_shared<DeviceIdStore>(store);
    std::unique_ptr<ConnectionService> svc;
    QList<StatusEvent> statuses;
    // The moments at which the user asked to disconnect. failClosedViolations() excuses a `direct`
    // only with the help of such a mark, so a test that ends a session by some way other than
    // Rig::disconnect() has to append its own.
    QList<qint64> disconnectMarks;
    QList<Traffic> traffic;
    bool streamsClosed = false;
    // Set by a test that has already shut the service down, so that cleanup() does not do it a
    // second time.
    bool shutDown = false;

    QString sidecarDir() const { return env.supportDir() + QStringLiteral("/sidecar"); }

    // Brings the scenario up to the point where a service can be made. The backend must be
    // listening before its base URL is read, and the tokens must be saved before the client sends
    // anything. The 1.5 second limits let a scenario with a hung backend end quickly. The result
    // is false when the core environment or the backend is not ready, which fresh() turns into an
    // abort.
    bool start(const QString &phone = kPhone) {
        if (!core.ok() || !backend.start()) return false;
        backend.setExitIp(kExit);
        const auto pair = backend.issueTokens(phone);
        QCoro::waitFor(tokens->saveTokens(pair.first, pair.second));
        ApiClient::Timing apiTiming;
        apiTiming.connect = 1500ms;
        apiTiming.receive = 1500ms;
        client = std::make_unique<ApiClient>(tokens, [] {}, apiTiming, QUrl(backend.baseUrl()));
        api = std::make_unique<CustomerApi>(*client);
        return true;
    }

    // Builds the service under test and starts recording its signals. It can be called again
    // within a scenario to stand for the next start of the program: rig, backend, store and core
    // directory stay, and the lists go on growing. The new service is constructed before the
    // assignment destroys the old one, so shut the old one down first, as the guard scenario does.
    ConnectionService &make(ConnectionService::Timing timing = scaledTiming(),
                            ConnectionService::Settings settings = {}, quint16 forcedControlPort = 0) {
        SingboxRunner::Timing rt = SingboxRunner::Timing::scaled(0.2);
        rt.clash.connectTimeoutMs = 600;
        rt.clash.receiveTimeoutMs = 800;
        auto runner = std::make_unique<SingboxRunner>(rt);
        // Zero leaves the choice of port to the runner. Any other value makes the runner use
        // exactly that port, which is how a scenario points the core at a port that is already
        // taken.
        if (forcedControlPort)
            runner->setControlPortPicker([forcedControlPort] { return forcedControlPort; });
        svc = std::make_unique<ConnectionService>(api.get(), ids, std::move(timing), std::move(runner), std::move(settings));
        // The service is the context object, so these connections end with it. The lambdas capture
        // the rig's address, which stays put because the test class holds the rig through a
        // unique_ptr.
        QObject::connect(svc.get(), &ConnectionService::statusChanged, svc.get(), [this](ConnStatus s) {
            statuses.append({QDateTime::currentMSecsSinceEpoch(), s, svc->exitIp()});
        });
        QObject::connect(svc.get(), &ConnectionService::trafficChanged, svc.get(),
                         [this](Traffic t) { traffic.append(t); });
        QObject::connect(svc.get(), &ConnectionService::streamsClosed, svc.get(), [this] { streamsClosed = true; });
        return *svc;
    }

    Result<NoData> disconnect() {
        // The mark is taken before the request goes out, so a `direct` caused by this call cannot
        // carry an earlier time than its mark. Taken afterwards, it would make the user's own
        // disconnect look like a leak.
        disconnectMarks.append(QDateTime::currentMSecsSinceEpoch());
        return QCoro::waitFor(svc->disconnect());
    }

    QString log() { return QString::fromUtf8(env.logText()); }
    // Takes no pid, so it cannot tell one core's switches from another's. Tests that care about a
    // particular core go through journal() and compare pids.
    QStringList selections() const { return FakeCoreControl::selections(core.journalPath()); }
    QList<FakeCoreEvent> journal() const { return core.journal(); }
    // Counts cores through their `start` entries. 1 after a disconnect and a new connect means the
    // core was reused; 2 after a heal means it was replaced.
    int starts() const {
        int n = 0;
        for (const auto &e : journal()) n += e.event == QLatin1String("start");
        return n;
    }
    QList<ConnStatus> statusList() const {
        QList<ConnStatus> out;
        for (const auto &e : statuses) out << e.status;
        return out;
    }
    // Read from the run configuration on each call, as a restarted core may have been given
    // another secret. It needs that file to exist, so it works only while a core is set up.
    QString secret() const { return FakeCoreControl::secretOf(svc->singboxRunner().runConfigFile()); }
    // Changes the behaviour of the core that is running now, where the TAVRO_FAKE_* variables
    // reach only cores started after they are set. The result is false when the runner has no
    // control API or the request fails. A frozen core cannot answer, so call freeze(false) before
    // this.
    bool control(json changes) {
        const auto clash = svc->singboxRunner().clash();
        return clash && QCoro::waitFor(FakeCoreControl::control(clash->baseUrl(), secret(), std::move(changes)));
    }
    QString deviceId() { return QCoro::waitFor(ids->getOrCreateDeviceId()); }
    // A hung core: stopped, its control API accepts connections but answers nothing until continued.
    void freeze(bool on) {
        // SIGCONT does nothing to a process that is not stopped, so cleanup() can call
        // freeze(false) without knowing whether the test froze anything.
        for (qint64 pid : corePids(sidecarDir())) ::kill(static_cast<pid_t>(pid), on ? SIGSTOP : SIGCONT);
    }
};

// Runs the event loop between checks, so the service's timers, its coroutines and the in-process
// backend all move on while a test waits. The limit is only an upper bound: the call returns as
// soon as the condition holds.
bool waitFor(const std::function<bool()> &pred, int ms = 15000) { return QTest::qWaitFor(pred, ms); }

bool hasSelection(const QList<FakeCoreEvent> &journal, qint64 pid, const QString &member) {
    for (const auto &e : journal)
        if (e.pid == pid && e.event == QLatin1String("select") && e.name == member) return true;
    return false;
}

// The fail-closed rules, read from the journal and the status events of one scenario:
//  1. whenever the status turns `error`, every core still running is on `block`;
//  2. `to-proxy` is chosen only while connecting, connected or reconnecting;
//  3. `direct` is chosen only by a user's disconnect, by a stop (the core's next event is its
//     termination) or as a fresh core's default;
//  4. `to-proxy` is never chosen on a core that has already been told to stop.
QStringList failClosedViolations(QList<FakeCoreEvent> journal, const QList<StatusEvent> &statuses,
                                 const QList<qint64> &disconnectMarks) {
    // Several core processes write to the journal, so it is put into time order first; the scans
    // below rely on that. The sort is stable because entries of the same millisecond must keep the
    // order in which they were written, for instance a `direct` and the `stop` right after it. The
    // list is taken by value, so the caller's copy keeps its order.
    std::stable_sort(journal.begin(), journal.end(), [](const auto &a, const auto &b) { return a.ms < b.ms; });
    // Both clocks tick in milliseconds: a selection in the same millisecond as status changes is
    // judged against the status before them and each status of that millisecond.
    const auto statusesAt = [&](qint64 t) {
        // Before the first event the status counts as disconnected. `after` is the last status up
        // to and including `t` and only serves the messages; the rules judge by `held`.
        ConnStatus before = ConnStatus::disconnected, after = ConnStatus::disconnected;
        QList<ConnStatus> held;
        for (const auto &e : statuses) {
            if (e.ms < t) before = e.status;
            if (e.ms <= t) after = e.status;
            if (e.ms == t) held.append(e.status);
        }
        // For `20:connected 50:disconnected 50:connecting` and a selection at 50, `held` becomes
        // connected, disconnected, connecting and `after` is connecting. At 51 only connecting is
        // left. A selection passes when one status in the list allows it, since the order within a
        // millisecond is unknown.
        held.prepend(before);
        return std::tuple{held, after};
    };
    QStringList out;
    for (int i = 0; i < journal.size(); ++i) {
        const auto &e = journal[i];
        if (e.event != QLatin1String("select")) continue;
        const auto [held, after] = statusesAt(e.ms);
        const auto tunnelling = [](ConnStatus s) {
            return s == ConnStatus::connecting || s == ConnStatus::connected || s == ConnStatus::reconnecting;
        };
        // Rule 2. A `to-proxy` at 70 with the last status `60:error` has only error in `held` and
        // is reported. One in the same millisecond as the change from connecting to error still
        // has connecting in the list and passes.
        if (e.name == QLatin1String("to-proxy") && std::none_of(held.begin(), held.end(), tunnelling))
            out << QStringLiteral("to-proxy chosen while %1 (pid %2)").arg(statusName(after)).arg(e.pid);
        if (e.name == QLatin1String("to-proxy")) {
            // Rule 4. Only entries before the selection are searched, and only those of the same
            // pid, because a fresh core may rightly be sent to the exit while an old one is
            // stopping. The break keeps it to one report for each selection.
            for (int j = 0; j < i; ++j)
                if (journal[j].pid == e.pid && journal[j].event == QLatin1String("stop")) {
                    out << QStringLiteral("to-proxy chosen on stopping core %1").arg(e.pid);
                    break;
                }
        }
        if (e.name == QLatin1String("direct")) {
            bool byStop = false;
            // Rule 3, the part about stops. Entries of other cores are skipped and the first later
            // entry of this core decides. With `50:select:direct 55:stop:` the stop follows
            // directly, so the switch belongs to it. If another selection came between, or nothing
            // follows at all, it does not.
            for (int j = i + 1; j < journal.size(); ++j) {
                if (journal[j].pid != e.pid) continue;
                byStop = journal[j].event == QLatin1String("stop") || journal[j].event == QLatin1String("exit");
                break;
            }
            // The disconnect sets its status before it switches, but the status reaches listeners on
            // the next turn of the event loop: under load that can be a millisecond after the core's
            // record of the switch, so the status published next counts too.
            const auto next = std::find_if(statuses.begin(), statuses.end(), [&](const auto &s) { return s.ms > e.ms; });
            const bool disconnectedNext = next != statuses.end() && next->status == ConnStatus::disconnected;
            bool byUser = false;
            // A mark alone excuses nothing, as it stays in the list for the rest of the scenario:
            // the status must also be disconnected around the switch. For a `direct` at 50 and a
            // disconnected at 51, a mark at 49 makes it the user's. A mark at 55 does not, because
            // the switch came before the request.
            for (qint64 mark : disconnectMarks)
                byUser |= mark <= e.ms && (held.contains(ConnStatus::disconnected) || disconnectedNext);
            if (!byStop && !byUser)
                out << QStringLiteral("direct chosen while %1 (pid %2)").arg(statusName(after)).arg(e.pid);
        }
    }
    for (const auto &st : statuses) {
        if (st.status != ConnStatus::error) continue;
        // Rule 1. For each error the journal is replayed from the start up to that moment, which
        // gives the member every running core was on. A start puts the core on its default member,
        // a selection moves it, and any other entry, such as `stop` or `exit`, takes it out. A
        // core that has been told to stop is therefore no longer judged here.
        std::map<qint64, QString> live; // pid -> member
        for (const auto &e : journal) {
            // Entries of the error's own millisecond still count, so a `block` recorded together
            // with the error is in time. Breaking off is correct only because the journal was
            // sorted above.
            if (e.ms > st.ms) break;
            if (e.event == QLatin1String("start")) live[e.pid] = e.name;
            else if (e.event == QLatin1String("select")) live[e.pid] = e.name;
            else live.erase(e.pid);
        }
        for (const auto &[pid, member] : live)
            if (member != QLatin1String("block"))
                out << QStringLiteral("error shown while core %1 is on %2").arg(pid).arg(member);
    }
    return out;
}

// The guard's facility as a record of what was asked of it.
struct RecordingGuard : platform::FirewallGuard {
    QStringList asked; // modes applied, in order ("none" for a clear)
    // Makes apply() answer false. The attempt is still recorded in `asked`, while `inForce` keeps
    // what it had, like rules that could not be loaded.
    bool failing = false;
    // What status() reports. Tests keep the guard in a shared_ptr of their own, so this outlives a
    // service and plays the rules left behind by an earlier run. A test may also write to it
    // directly to plant rules that no service here has set.
    platform::GuardStatus inForce;
    QCoro::Task<bool> apply(platform::guard::Policy policy) override {
        asked << platform::guard::modeName(policy.mode);
        if (failing) co_return false;
        inForce = {policy.mode, policy.mode == platform::guard::Mode::none ? QString() : policy.digest()};
        co_return true;
    }
    QCoro::Task<bool> clear() override {
        asked << QStringLiteral("none");
        inForce = {};
        co_return true;
    }
    QCoro::Task<platform::GuardStatus> status() override { co_return inForce; }
};

// Reads which account's uuid the core was configured with, from the outbound tagged `to-proxy`. A
// missing file, text that is not JSON or a missing outbound gives an empty string. Callers check
// for that first, because an empty result would make two configurations look different for the
// wrong reason.
QString runConfigUuid(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return {};
    // With exceptions switched off, parse() returns a discarded value for bad input. That value is
    // not an object, so the next line catches it.
    const json c = json::parse(f.readAll().toStdString(), nullptr, false);
    if (!c.is_object()) return {};
    for (const auto &o : c.value("outbounds", json::array()))
        if (o.value("tag", "") == "to-proxy") return QString::fromStdString(o.value("uuid", ""));
    return {};
}

} // namespace

// A scenario calls fresh() for a rig, sets faults and TAVRO_FAKE_* variables, then calls make()
// and drives the service. Variables for a core's start have to be set before the call that starts
// it. The checks common to all scenarios are in cleanup(), so a test states only what is special
// to it and may return in the middle of a heal.
class ConnectionServiceTest : public QObject {
    Q_OBJECT
    std::unique_ptr<Rig> rig;
    // Totals over the whole run, printed at the end. Only tests that made a service are counted,
    // so the checks on hand-written journals do not add to them.
    int scenarios = 0;
    int violations = 0;

    // Each test calls this at most once. The new rig is complete before the assignment drops an
    // old one, so two would overlap if init() had not emptied the pointer. A rig that does not
    // start ends the program, because a function that returns a reference has no use for QVERIFY's
    // plain return.
    Rig &fresh(const QString &phone = kPhone) {
        rig = std::make_unique<Rig>();
        if (!rig->start(phone)) qFatal("test rig failed to start");
        return *rig;
    }

    // Connects with the default exit and waits for the background verification's verdict.
    void connectVerified(Rig &r) {
        // A good answer here means that an exit address was found, not that the backend accepts
        // it. That verdict comes later and can still end in a re-heal, so scenarios that begin
        // from a settled tunnel wait for it. The QVERIFY macros return only from this helper; the
        // calling test runs on after a failure, which is recorded all the same.
        const auto res = QCoro::waitFor(r.svc->connect());
        QVERIFY2(res.ok(), qPrintable(res.msg()));
        QVERIFY(waitFor([&] { return r.svc->egressVerdict() == EgressVerdict::ok; }));
    }

private slots:
    // cleanup() returns early when one of its checks fails and then leaves its rig behind.
    // Dropping it here keeps one failure from reaching into the next test.
    void init() { rig.reset(); }

    void cleanup() {
        // The tests of the checker itself need no rig, and a test may fail before make(). Neither
        // case has a service to shut down.
        if (!rig || !rig->svc) {
            rig.reset();
            return;
        }
        Rig &r = *rig;
        // A stopped process does not act on a termination signal or answer its control API, so a
        // core left frozen by a failed test has to run again before the shutdown.
        r.freeze(false);
        // Status events still queued are recorded before shutdown's own selector switch.
        QTest::qWait(50);
        if (!r.shutDown) QCoro::waitFor(r.svc->shutdown());
        // Nothing outlives shutdown: no core process, no running timer, streams closed.
        QVERIFY(waitFor([&] { return corePids(r.sidecarDir()).isEmpty(); }, 3000));
        // findChildren() also looks into children of children, so timers of helper objects owned
        // by the service are covered.
        for (QTimer *t : r.svc->findChildren<QTimer *>()) QVERIFY2(!t->isActive(), "a timer outlived shutdown");
        QVERIFY(r.streamsClosed);
        QCOMPARE(r.svc->status(), ConnStatus::disconnected);

        // Read after the shutdown on purpose. A shutdown may switch its core to `direct`, and that
        // is excused only once the `stop` or `exit` entry behind it is in the journal.
        const QStringList found = failClosedViolations(r.journal(), r.statuses, r.disconnectMarks);
        ++scenarios;
        violations += int(found.size());
        // QVERIFY2 below returns at once on failure, so the journal, the statuses, the log and the
        // core's stderr are printed before it.
        if (!found.isEmpty()) {
            for (const auto &e : r.journal())
                qInfo("journal %lld pid %lld %s %s", e.ms, e.pid, qPrintable(e.event), qPrintable(e.name));
            for (const auto &e : r.statuses) qInfo("status %lld %s", e.ms, qPrintable(statusName(e.status)));
            qInfo("%s", r.env.logText().constData());
            qInfo("core stderr: %s", test::TestEnv::readFile(r.sidecarDir() + QStringLiteral("/singbox_stderr.log")).constData());
        }
        QVERIFY2(found.isEmpty(), qPrintable(found.join(QStringLiteral("; "))));
        // The service goes first, while the lists its slots write to are still there. The short
        // wait then lets already queued events run before the backend and the directories
        // disappear.
        r.svc.reset();
        QTest::qWait(20);
        rig.reset();
    }

    void cleanupTestCase() { qInfo("fail-closed check: %d scenarios, %d violations", scenarios, violations); }

    // The check itself finds each kind of leak in a made-up journal.
    void failClosedCheckFindsLeaks_data() {
        QTest::addColumn<QString>("journal"); // "ms:event:name" entries, pid 1
        QTest::addColumn<QString>("statuses"); // "ms:status" entries
        QTest::addColumn<qint64>("disconnectMark"); // when the user asked to disconnect, 0 for never
        QTest::addColumn<int>("expected");
        QTest::newRow("clean connect and fail-safe")
            << "10:start:direct 30:select:to-proxy 50:select:block" << "20:connecting 60:error" << qint64(0) << 0;
        QTest::newRow("error while on to-proxy") << "10:start:direct 30:select:to-proxy" << "20:connecting 60:error" << qint64(0) << 1;
        // Only rule 2 fires. At 60 the core is on `block`, so the error itself is in order; the
        // selection at 70 sees nothing but error.
        QTest::newRow("to-proxy after the error") << "10:start:direct 30:select:block 70:select:to-proxy"
                                                  << "20:connecting 60:error" << qint64(0) << 1;
        QTest::newRow("direct while connected") << "10:start:direct 30:select:to-proxy 50:select:direct"
                                                << "20:connecting 40:connected" << qint64(0) << 1;
        QTest::newRow("direct by a stop") << "10:start:direct 30:select:to-proxy 50:select:direct 55:stop:"
                                          << "20:connecting 40:connected 60:disconnected" << qint64(0) << 0;
        QTest::newRow("error with the core gone") << "10:start:direct 30:select:to-proxy 50:exit:"
                                                  << "20:connecting 60:error" << qint64(0) << 0;
        // The status is connected from 35 on, so `to-proxy` at 50 is fine by rule 2. The single
        // violation comes from the stop at 40.
        QTest::newRow("to-proxy on a stopping core") << "10:start:direct 30:select:to-proxy 40:stop: 50:select:to-proxy"
                                                     << "20:connecting 35:connected" << qint64(0) << 1;
        // The user's disconnect: its status may be published in the switch's millisecond or the next.
        QTest::newRow("direct by the user") << "10:start:direct 30:select:to-proxy 50:select:direct"
                                            << "20:connecting 40:connected 50:disconnected" << qint64(49) << 0;
        QTest::newRow("direct by the user, status a millisecond late")
            << "10:start:direct 30:select:to-proxy 50:select:direct" << "20:connecting 40:connected 51:disconnected"
            << qint64(49) << 0;
        QTest::newRow("direct before the user asked") << "10:start:direct 30:select:to-proxy 50:select:direct"
                                                      << "20:connecting 40:connected 51:disconnected" << qint64(55) << 1;
    }

    void failClosedCheckFindsLeaks() {
        QFETCH(QString, journal);
        QFETCH(QString, statuses);
        QFETCH(qint64, disconnectMark);
        QFETCH(int, expected);
        QList<FakeCoreEvent> events;
        for (const QString &item : journal.split(QLatin1Char(' '))) {
            // The name is read without a check, so each entry needs both colons, even where the
            // name is empty: `55:stop:` splits into `55`, `stop` and an empty string.
            const QStringList f = item.split(QLatin1Char(':'));
            FakeCoreEvent e;
            e.ms = f[0].toLongLong();
            e.pid = 1;
            e.event = f[1];
            e.name = f[2];
            events << e;
        }
        // Holds just the statuses the rows use. at() throws for any other name, so a row with
        // `reconnecting` needs an entry here first.
        const std::map<QString, ConnStatus> byName{{"connecting", ConnStatus::connecting},
                                                   {"connected", ConnStatus::connected},
                                                   {"error", ConnStatus::error},
                                                   {"disconnected", ConnStatus::disconnected}};
        QList<StatusEvent> timeline;
        for (const QString &item : statuses.split(QLatin1Char(' '))) {
            const QStringList f = item.split(QLatin1Char(':'));
            timeline.append({f[0].toLongLong(), byName.at(f[1]), {}});
        }
        QList<qint64> marks;
        if (disconnectMark) marks << disconnectMark;
        QCOMPARE(int(failClosedViolations(events, timeline, marks).size()), expected);
    }

    // A disconnect and the next connect can fall in one millisecond: the `direct` of that
    // disconnect is the user's, not a leak.
    void failClosedCheckSameMillisecond() {
        QList<FakeCoreEvent> events;
        for (const auto &[ms, name] : {std::pair{10, "to-proxy"}, {50, "direct"}, {51, "to-proxy"}}) {
            FakeCoreEvent e;
            e.ms = ms;
            e.pid = 1;
            e.event = QStringLiteral("select");
            e.name = QString::fromLatin1(name);
            events << e;
        }
        const QList<StatusEvent> timeline{{5, ConnStatus::connecting, {}}, {20, ConnStatus::connected, {}},
                                          {50, ConnStatus::disconnected, {}}, {50, ConnStatus::connecting, {}},
                                          {55, ConnStatus::connected, {}}};
        // The `direct` at 50 sees connected, disconnected and connecting; with the mark at 49 that
        // makes it the user's. The `to-proxy` at 51 sees connecting. Take the mark away and the
        // same `direct` has neither a stop nor a user behind it, hence the one violation below.
        QVERIFY(failClosedViolations(events, timeline, {49}).isEmpty());
        QCOMPARE(failClosedViolations(events, timeline, {}).size(), 1); // without the user's disconnect
    }

    // ---- connect --------------------------------------------------------------------------------

    void verifiedConnect() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY(res.ok());
        QCOMPARE(res.msg(), QStringLiteral("已连接"));
        QCOMPARE(svc.status(), ConnStatus::connected);
        QCOMPARE(svc.exitIp(), kExit);
        QVERIFY(svc.egressIdentity());
        QCOMPARE(svc.egressIdentity()->city, QStringLiteral("洛杉矶"));
        QCOMPARE(svc.lastError(), QString());
        QVERIFY(svc.profile());
        // Events arrive after the step, in order, and see the fields set with the status.
        QVERIFY(waitFor([&] { return r.statuses.size() == 2; }));
        QCOMPARE(r.statusList(), (QList<ConnStatus>{ConnStatus::connecting, ConnStatus::connected}));
        QCOMPARE(r.statuses.last().exitIpSeen, kExit);
        QVERIFY(waitFor([&] { return svc.egressVerdict() == EgressVerdict::ok; }));
        // Polled, because connect() has already returned by now and the test does not count on the
        // preference being written at that point.
        QVERIFY(waitFor([] { return QCoro::waitFor(AppPrefs::getFirstConnectDone()); }, 3000));
        // The session's core starts blocked and turns to the exit only when told.
        QCOMPARE(r.selections(), (QStringList{QStringLiteral("block"), QStringLiteral("to-proxy")}));
        QCOMPARE(r.backend.requestsTo(kVerifyPath).last().formValue(QStringLiteral("observed_ip")), kExit);
        const QString log = r.log();
        QVERIFY(log.contains(QStringLiteral("conn · connect start")));
        QVERIFY(log.contains(QStringLiteral("conn · connect: ensuring core (若 prewarm 未完成将等待其就绪)")));
        QVERIFY(log.contains(QStringLiteral("conn · closeAllConnections after to-proxy: ok")));
        QVERIFY(log.contains(QStringLiteral("conn · probe r0 ")));
        QVERIFY(log.contains(QStringLiteral("conn · connect verified (real connect)")));

        // Disconnect leaves the core running on `direct`; the next connect only switches.
        QCOMPARE(r.disconnect().msg(), QStringLiteral("已断开"));
        QCOMPARE(svc.exitIp(), QStringLiteral("—"));
        QCOMPARE(svc.egressVerdict(), EgressVerdict::unknown);
        QVERIFY(svc.singboxRunner().holdsCore());
        QVERIFY(r.log().contains(QStringLiteral("conn · closeAllConnections after direct: ok")));
        QVERIFY(QCoro::waitFor(svc.connect()).ok());
        QCOMPARE(r.starts(), 1);
        QCOMPARE(r.selections().last(), QStringLiteral("to-proxy"));
    }

    void connectWhileConnecting() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        // The coroutine runs up to its first suspension inside this call, so the status is
        // connecting before the event loop has turned once. The second connect() joins the first
        // instead of starting its own: both succeed, with one core start and one profile request
        // between them.
        auto first = svc.connect();
        QCOMPARE(svc.status(), ConnStatus::connecting);
        QVERIFY(r.statuses.isEmpty()); // delivered after the step, not inside it
        const auto second = QCoro::waitFor(svc.connect());
        QVERIFY(second.ok());
        QCOMPARE(second.msg(), QStringLiteral("已连接"));
        QVERIFY(QCoro::waitFor(std::move(first)).ok());
        QCOMPARE(r.starts(), 1);
        QCOMPARE(r.backend.countTo(kProfilePath), 1);
    }

    // Both endpoints are asked at once; one good answer is enough, whatever the other does.
    void oneEndpointSuffices_data() {
        QTest::addColumn<QString>("broken"); // "trace" or "echo"
        QTest::addColumn<QString>("how");
        QTest::newRow("trace answers html") << "trace" << "html";
        QTest::newRow("trace hangs") << "trace" << "hang";
        QTest::newRow("echo answers garbage") << "echo" << "html";
        QTest::newRow("echo hangs") << "echo" << "hang";
    }
    void oneEndpointSuffices() {
        QFETCH(QString, broken);
        QFETCH(QString, how);
        Rig &r = fresh();
        // The fault sits on a path of its own and only the endpoint named by `broken` points
        // there. The other one uses the fake core's simulated exit and answers normally.
        const QString path = QStringLiteral("/broken");
        r.backend.setFault(path, how == QLatin1String("hang") ? Fault::hung()
                                                              : Fault::rawBody("<html>oops</html>", "text/html", 200));
        ConnectionService::Settings settings;
        settings.probeTraceUrl = QUrl(broken == QLatin1String("trace") ? r.backend.baseUrl() + path : r.core.traceUrl());
        settings.probeEchoUrl = QUrl(broken == QLatin1String("echo") ? r.backend.baseUrl() + path : r.core.echoUrl());
        ConnectionService &svc = r.make(scaledTiming(), settings);
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY2(res.ok(), qPrintable(res.msg()));
        QCOMPARE(svc.exitIp(), kExit);
        QVERIFY(r.log().contains(QStringLiteral("conn · connect verified (real connect)")));
        // No second round was needed. The good answer settles the first round even when the other
        // endpoint hangs, so a connect does not wait out a dead endpoint.
        QVERIFY(!r.log().contains(QStringLiteral("probe r1 ")));
    }

    void profileFailure_data() {
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("code"); // "" for none
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("logLine");
        const QString network = QStringLiteral("无法获取连接配置，请检查网络后重试");
        const QString noEgress = QStringLiteral("尚无出口身份，请先下单开通");
        QTest::newRow("device limit") << "seat-limit" << "ERR_DEVICE_LIMIT"
                                      << "已达设备数上限，请在其他终端登出 App 后重试" << "connect fail: profile ERR_DEVICE_LIMIT";
        QTest::newRow("no exit ordered") << "no-line" << "ERR_NO_EGRESS" << noEgress << "connect fail: profile ERR_NO_EGRESS";
        QTest::newRow("sign-in expired") << "auth" << "ERR_AUTH" << "登录已过期，请重新登录" << "connect fail: profile ERR_AUTH";
        QTest::newRow("other code") << "other" << "ERR_MAINTENANCE" << network << "connect fail: profile ERR_MAINTENANCE";
        // An answer that is no JSON gives no code at all and a `?` in the log. A request that
        // brings no usable reply gets the client's own PROFILE_NETWORK. Codes sent by the backend
        // are passed on, and one without a text of its own, like ERR_MAINTENANCE, shows the
        // general network message.
        QTest::newRow("html error page") << "html" << "" << network << "connect fail: profile ?";
        QTest::newRow("connection dropped") << "dropped" << "PROFILE_NETWORK" << network << "connect fail: profile network";
        QTest::newRow("backend hangs") << "hung" << "PROFILE_NETWORK" << network << "connect fail: profile network";
        // The port arrives as the string "443" instead of a number. The whole profile is then
        // refused and handled like a network failure; it is not converted.
        QTest::newRow("wrong types") << "types" << "PROFILE_NETWORK" << network << "connect fail: profile network";
        QTest::newRow("empty uuid") << "no-uuid" << "ERR_NO_EGRESS" << noEgress << "connect fail: no egress (uuid empty)";
    }
    void profileFailure() {
        QFETCH(QString, setup);
        QFETCH(QString, code);
        QFETCH(QString, message);
        QFETCH(QString, logLine);
        Rig &r = fresh(setup == QLatin1String("no-line") ? kNoLinePhone : kPhone);
        const auto body = [](const char *text) { return Fault::rawBody(QByteArray(text)); };
        // Faults belong to the rig's backend, so they can be set only after fresh(), and they must
        // be in place before the connect asks for the profile.
        if (setup == QLatin1String("seat-limit")) r.backend.setSeatLimit(kPhone, 1);
        if (setup == QLatin1String("auth"))
            r.backend.setFault(kProfilePath, body(R"({"ok":false,"code":"ERR_AUTH","msg":"登录已过期"})"));
        if (setup == QLatin1String("other"))
            r.backend.setFault(kProfilePath, body(R"({"ok":false,"code":"ERR_MAINTENANCE","msg":"维护中"})"));
        if (setup == QLatin1String("html")) r.backend.setFault(kProfilePath, Fault::html(502));
        if (setup == QLatin1String("dropped")) r.backend.setFault(kProfilePath, Fault::dropped());
        if (setup == QLatin1String("hung")) r.backend.setFault(kProfilePath, Fault::hung());
        if (setup == QLatin1String("types"))
            r.backend.setFault(kProfilePath, body(R"({"ok":true,"data":{"server":"a.example","port":"443","uuid":"u-1"}})"));
        if (setup == QLatin1String("no-uuid"))
            r.backend.setFault(kProfilePath, body(R"({"ok":true,"data":{"server":"a.example","port":443,"uuid":""}})"));

        ConnectionService &svc = r.make();
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY(!res.ok());
        QCOMPARE(res.msg(), message);
        QCOMPARE(res.code().value_or(QString()), code);
        QCOMPARE(svc.status(), ConnStatus::error);
        QCOMPARE(svc.lastError(), message);
        QVERIFY(!svc.profile());
        QVERIFY(!svc.egressIdentity());
        QVERIFY(r.log().contains(QStringLiteral("conn · ") + logLine));
        // The profile is fetched and checked before a core is started, so a refused account costs
        // no process.
        QCOMPARE(r.starts(), 0); // no core was started
    }

    // An exit that answers a private, loopback, link-local, CGNAT or IPv6 address (or none) is a
    // miss; after eight misses the core is restarted once and the public exit confirmed.
    void missesThenRetry_data() {
        QTest::addColumn<QString>("firstExit");
        QTest::newRow("no address") << "none";
        QTest::newRow("10/8") << "10.8.0.2";
        QTest::newRow("172.16/12") << "172.20.1.1";
        QTest::newRow("192.168/16") << "192.168.1.7";
        QTest::newRow("loopback") << "127.0.0.1";
        QTest::newRow("link-local") << "169.254.9.9";
        QTest::newRow("cgnat") << "100.64.3.3";
        QTest::newRow("ipv6") << "2a01:4f8::2";
    }
    void missesThenRetry() {
        QFETCH(QString, firstExit);
        Rig &r = fresh();
        qputenv("TAVRO_FAKE_EXIT_IP", (firstExit + QLatin1Char(',') + kExit).toUtf8());
        ConnectionService &svc = r.make();
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY2(res.ok(), qPrintable(res.msg()));
        QCOMPARE(svc.exitIp(), kExit);
        QCOMPARE(r.starts(), 2);
        const QString log = r.log();
        QVERIFY(log.contains(QStringLiteral("conn · probe r7 ")));
        QVERIFY(log.contains(QStringLiteral("WARN] conn · connect 8-miss -> auto restart core & retry once")));
        QVERIFY(log.contains(QStringLiteral("conn · retry probe r0 hit ")));
        QVERIFY(log.contains(QStringLiteral("conn · connect verified after retry")));
        QVERIFY(!log.contains(QStringLiteral("connect verified (real connect)")));
        // The first core was blocked before it was stopped.
        const auto journal = r.journal();
        QVERIFY(hasSelection(journal, journal.first().pid, QStringLiteral("block")));
    }

    // Nothing confirms the exit: the selector ends on `block` and the user is told to reconnect.
    void unconfirmed_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("both endpoints unreachable") << "unreachable";
        QTest::newRow("endpoints answer html") << "html";
        QTest::newRow("exit never answers an address") << "none";
        QTest::newRow("blocked exit hangs") << "hang";
    }
    void unconfirmed() {
        QFETCH(QString, kind);
        Rig &r = fresh();
        ConnectionService::Settings settings;
        ConnectionService::Timing timing = scaledTiming();
        if (kind == QLatin1String("unreachable")) {
            // Nothing listens on this port, so both endpoints refuse the connection.
            const quint16 closed = FakeCoreControl::freePort();
            settings.probeTraceUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/cdn-cgi/trace").arg(closed));
            settings.probeEchoUrl = QUrl(QStringLiteral("http://127.0.0.1:%1/").arg(closed));
        } else if (kind == QLatin1String("html")) {
            // The pages come with status 200, so they have to be rejected for their content and
            // not for an HTTP error.
            r.backend.setFault(QStringLiteral("/cdn-cgi/trace"), Fault::html(200));
            r.backend.setFault(QStringLiteral("/echo"), Fault::rawBody("<html><body>Welcome</body></html>", "text/html", 200));
            settings.probeTraceUrl = QUrl(r.backend.baseUrl() + QStringLiteral("/cdn-cgi/trace"));
            settings.probeEchoUrl = QUrl(r.backend.baseUrl() + QStringLiteral("/echo"));
        } else if (kind == QLatin1String("none")) {
            qputenv("TAVRO_FAKE_EXIT_IP", "none");
        } else {
            // An exit that never answers: every probe runs into its time limit.
            qputenv("TAVRO_FAKE_EXIT_IP", "none");
            qputenv("TAVRO_FAKE_BLOCK", "hang");
            // Every round now lasts until its time limit, and a failed connect takes eight rounds
            // plus eight more after the restart. At 60 ms that is 16 × 60 = 960 ms of probing,
            // apart from the pauses between rounds.
            timing.concurrentProbeTimeout = 60ms;
        }
        ConnectionService &svc = r.make(timing, settings);
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY(!res.ok());
        QCOMPARE(res.code().value_or(QString()), QStringLiteral("CONNECT_UNCONFIRMED"));
        QCOMPARE(res.msg(), kFailClosed);
        QCOMPARE(svc.status(), ConnStatus::error);
        QCOMPARE(svc.lastError(), kFailClosed);
        QVERIFY(svc.profile()); // kept for the next attempt
        QCOMPARE(r.selections().last(), QStringLiteral("block"));
        // The first start and the single retry. A third would mean that the connect goes on
        // restarting instead of giving up on `block`.
        QCOMPARE(r.starts(), 2);
        const QString log = r.log();
        QVERIFY(log.contains(QStringLiteral("[ERROR] conn · failsafe(block): connect unconfirmed (no tunnel egress)")));
        QVERIFY(log.contains(QStringLiteral("[WARN] conn · connect unconfirmed -> block")));
        QVERIFY(log.contains(QStringLiteral("conn · retry probe r7 miss")));
    }

    void coreDiesMidConnect() {
        Rig &r = fresh();
        // The first core never reports an address, so the connect is still probing when that core
        // is killed below. The second entry lets the restarted core succeed. Waiting for
        // `to-proxy` makes sure the death falls after the start and not into it.
        qputenv("TAVRO_FAKE_EXIT_IP", QByteArray("none,") + kExit.toUtf8());
        ConnectionService &svc = r.make();
        auto running = svc.connect();
        QVERIFY(waitFor([&] { return r.selections().contains(QStringLiteral("to-proxy")); }));
        QVERIFY(r.control({{"die_after_ms", 0}}));
        const auto res = QCoro::waitFor(std::move(running));
        QVERIFY2(res.ok(), qPrintable(res.msg()));
        QCOMPARE(r.starts(), 2);
        QVERIFY(r.log().contains(QStringLiteral("conn · connect verified after retry")));
        const auto journal = r.journal();
        bool exited = false;
        for (const auto &e : journal) exited |= e.pid == journal.first().pid && e.event == QLatin1String("exit");
        QVERIFY(exited);
    }

    void disconnectDuringProbing() {
        Rig &r = fresh();
        qputenv("TAVRO_FAKE_EXIT_IP", "none");
        ConnectionService &svc = r.make();
        auto running = svc.connect();
        // Round r1 in the log proves that r0 has missed and the connect is in its probing loop, so
        // the disconnect really interrupts it.
        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("probe r1 ")); }));
        QCOMPARE(r.disconnect().msg(), QStringLiteral("已断开"));
        const auto res = QCoro::waitFor(std::move(running));
        QVERIFY(!res.ok());
        // A cancelled connect is a result of its own and not a failure: it has its own code,
        // `lastError` stays empty, and the status goes from connecting straight to disconnected
        // without an error between.
        QCOMPARE(res.msg(), QStringLiteral("已取消"));
        QCOMPARE(res.code().value_or(QString()), QStringLiteral("CANCELLED"));
        QCOMPARE(svc.status(), ConnStatus::disconnected);
        QCOMPARE(svc.lastError(), QString());
        QCOMPARE(r.selections().last(), QStringLiteral("direct"));
        QVERIFY(svc.singboxRunner().holdsCore()); // left running on direct
        QVERIFY(waitFor([&] { return r.statuses.size() == 2; }));
        QCOMPARE(r.statusList(), (QList<ConnStatus>{ConnStatus::connecting, ConnStatus::disconnected}));
        QVERIFY(r.log().contains(QStringLiteral("conn · disconnect (user)")));
    }

    void disconnectDuringCoreStart() {
        Rig &r = fresh();
        qputenv("TAVRO_FAKE_START_DELAY_MS", "400");
        ConnectionService &svc = r.make();
        auto running = svc.connect();
        QVERIFY(waitFor([&] { return svc.isCoreStarting(); }));
        r.disconnect();
        const auto res = QCoro::waitFor(std::move(running));
        QCOMPARE(res.code().value_or(QString()), QStringLiteral("CANCELLED"));
        QCOMPARE(svc.status(), ConnStatus::disconnected);
        // Checked after the connect has ended, so a core that finished starting after the
        // disconnect was not sent to the exit either.
        QVERIFY(!r.selections().contains(QStringLiteral("to-proxy")));
    }

    void disconnectWithoutCore() {
        Rig &r = fresh();
        r.make();
        const auto res = r.disconnect();
        QVERIFY(res.ok());
        QCOMPARE(res.msg(), QStringLiteral("已断开"));
        // There is no core to close connections on. That step fails, the failure is logged as
        // tolerated, and the disconnect still succeeds.
        QVERIFY(r.log().contains(QStringLiteral("conn · closeAllConnections after direct: fail(tolerated)")));
        QCOMPARE(r.starts(), 0);
    }

    // ---- health, re-heal, reconnect ---------------------------------------------------------------

    void healthMissesResetByHit() {
        Rig &r = fresh();
        ConnectionService::Timing timing = scaledTiming();
        // Three misses in a row start a heal. The longer interval leaves time after the second one
        // to give the exit back before a third can follow.
        timing.healthInterval = 700ms;
        ConnectionService &svc = r.make(timing);
        connectVerified(r);
        QVERIFY(r.control({{"exit_ip", nullptr}}));
        QVERIFY(waitFor([&] { return svc.healthMisses() == 2; }));
        QVERIFY(r.control({{"exit_ip", kExit.toStdString()}}));
        QVERIFY(waitFor([&] { return svc.healthMisses() == 0; }));
        const int verifies = r.backend.countTo(kVerifyPath);
        QVERIFY(waitFor([&] { return r.backend.countTo(kVerifyPath) > verifies; }));
        QCOMPARE(svc.status(), ConnStatus::connected);
        QVERIFY(!r.statusList().contains(ConnStatus::reconnecting));
        QVERIFY(!r.log().contains(QStringLiteral("REHEAL start")));
    }

    // The backend's verdict on a found exit: only a readable answer without a match heals; a backend
    // that cannot be asked never tears a working tunnel down.
    void healthVerdict_data() {
        QTest::addColumn<QString>("answer");
        QTest::addColumn<bool>("heals");
        QTest::newRow("backend hangs") << "hung" << false;
        QTest::newRow("connection dropped") << "dropped" << false;
        QTest::newRow("html error page") << "html" << false;
        QTest::newRow("ok without match") << "no-match" << true;
    }
    void healthVerdict() {
        QFETCH(QString, answer);
        QFETCH(bool, heals);
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        if (answer == QLatin1String("hung")) r.backend.setFault(kVerifyPath, Fault::hung());
        if (answer == QLatin1String("dropped")) r.backend.setFault(kVerifyPath, Fault::dropped());
        if (answer == QLatin1String("html")) r.backend.setFault(kVerifyPath, Fault::html(503));
        if (answer == QLatin1String("no-match")) r.backend.setFault(kVerifyPath, Fault::rawBody(R"({"ok":true,"data":{}})"));
        if (heals) {
            QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("REHEAL start: health_egress_mismatch")); }));
            QVERIFY(r.log().contains(QStringLiteral("[WARN] health · egress verify FAIL → reheal 45.77.x.x")));
            return;
        }
        // Two further requests show that checking goes on after an answer that could not be used.
        // The verdict falls back to unknown, while the status and the exit address stay as they
        // were.
        const int asked = r.backend.countTo(kVerifyPath);
        QVERIFY(waitFor([&] { return r.backend.countTo(kVerifyPath) >= asked + 2; }));
        QVERIFY(waitFor([&] { return svc.egressVerdict() == EgressVerdict::unknown; }, 5000));
        QCOMPARE(svc.status(), ConnStatus::connected);
        QCOMPARE(svc.exitIp(), kExit);
        QVERIFY(!r.log().contains(QStringLiteral("REHEAL")));
    }

    // Each re-heal blocks the old core first, restarts with a fresh profile and verifies again.
    void reheal_data() {
        QTest::addColumn<QString>("trigger");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("failsafe"); // "" when the heal succeeds
        QTest::newRow("three misses, healed") << "misses" << "half_dead_tunnel" << "";
        QTest::newRow("health mismatch") << "health-mismatch" << "health_egress_mismatch"
                                         << "reheal: 自愈后核验未通过(verdict=EgressVerdict.reheal)";
        QTest::newRow("post-connect mismatch") << "connect-mismatch" << "connect_verify_mismatch"
                                               << "reheal: 自愈后核验未通过(verdict=EgressVerdict.reheal)";
        QTest::newRow("final verdict unreachable") << "misses-verify-down" << "half_dead_tunnel"
                                                   << "reheal: 自愈后核验未通过(verdict=EgressVerdict.unknown)";
        QTest::newRow("refetched profile lacks uuid") << "misses-no-uuid" << "half_dead_tunnel"
                                                      << "reheal: profile 重拉失败";
    }
    void reheal() {
        QFETCH(QString, trigger);
        QFETCH(QString, reason);
        QFETCH(QString, failsafe);
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        if (trigger == QLatin1String("connect-mismatch")) {
            // The backend now expects another exit than the one the core has. The connect still
            // succeeds, because the probes only look for a public address; the mismatch turns up
            // in the verification behind it.
            r.backend.setExitIp(QStringLiteral("198.51.100.7"));
            QVERIFY(QCoro::waitFor(svc.connect()).ok());
        } else {
            connectVerified(r);
        }
        const auto oldProfile = svc.profile();
        const qint64 firstPid = r.journal().first().pid;
        if (trigger == QLatin1String("health-mismatch")) r.backend.setDeviceExitIp(r.deviceId(), QStringLiteral("198.51.100.7"));
        // A verdict of unknown weighs differently here. A running tunnel survives it, as
        // healthVerdict() shows, but a heal ends well only with a confirmed exit, so a backend
        // that cannot be asked leads to failing closed.
        if (trigger == QLatin1String("misses-verify-down")) r.backend.setFault(kVerifyPath, Fault::dropped());
        if (trigger == QLatin1String("misses-no-uuid"))
            r.backend.setFault(kProfilePath, Fault::rawBody(R"({"ok":true,"data":{"server":"a.example","port":443}})"));
        // This alters the running core only. The core started by the heal has its default exit
        // again, which is why the plain `misses` case recovers.
        if (trigger.startsWith(QLatin1String("misses"))) QVERIFY(r.control({{"exit_ip", nullptr}}));

        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("REHEAL start: ") + reason); }));
        if (failsafe.isEmpty()) {
            QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("REHEAL ok · egress 45.77.")); }));
            QCOMPARE(svc.status(), ConnStatus::connected);
            QVERIFY(svc.lastRehealAt());
            QCOMPARE(svc.exitIp(), kExit);
            QVERIFY(r.log().contains(QStringLiteral("[WARN] health · egress probe fail x3 -> half-dead tunnel -> reheal")));
            QCOMPARE(r.starts(), 2);
        } else {
            QVERIFY(waitFor([&] { return svc.status() == ConnStatus::error; }));
            QCOMPARE(svc.lastError(), kFailClosed);
            QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("[ERROR] conn · failsafe(block): ") + failsafe); }));
            QVERIFY(!svc.lastRehealAt());
        }
        QVERIFY(waitFor([&] { return r.statusList().contains(ConnStatus::reconnecting); }));
        // The old core went to `block` before the stop switched it to `direct`.
        QStringList oldCore;
        for (const auto &e : r.journal())
            if (e.pid == firstPid && e.event == QLatin1String("select")) oldCore << e.name;
        // `block` must be there, while `direct` may be missing altogether: indexOf() gives -1 for
        // it when the old core was stopped without such a switch. If both are present, `block` has
        // to come first.
        QVERIFY2(oldCore.indexOf(QStringLiteral("block")) >= 0 &&
                     (oldCore.indexOf(QStringLiteral("direct")) < 0 ||
                      oldCore.indexOf(QStringLiteral("block")) < oldCore.indexOf(QStringLiteral("direct"))),
                 qPrintable(oldCore.join(QLatin1Char(','))));
        if (trigger == QLatin1String("health-mismatch"))
            QVERIFY(r.log().contains(QStringLiteral("[WARN] health · egress verify FAIL → reheal 45.77.x.x")));
        if (trigger == QLatin1String("connect-mismatch"))
            QVERIFY(r.log().contains(QStringLiteral("[WARN] conn · post-connect verify reheal -> 自愈纠正")));
        if (trigger == QLatin1String("misses-no-uuid")) {
            QVERIFY(svc.profile());
            // The failed refetch does not overwrite the profile, so a later connect still has one
            // to start from. The old core is gone by then and no new one was started.
            QCOMPARE(svc.profile()->uuid, oldProfile->uuid);
            QVERIFY(!svc.singboxRunner().holdsCore());
        }
    }

    // A wake-up or another network while connected: "已连接" is left at once, and the events of one
    // burst lead to one check after settling; the same exit brings it back, a dead one is healed (a
    // fresh core) and shown connected only once that heal is through.
    void pathCheckAfterWakeUp_data() {
        QTest::addColumn<bool>("exitAlive");
        QTest::newRow("same exit") << true;
        QTest::newRow("exit gone") << false;
    }
    void pathCheckAfterWakeUp() {
        QFETCH(bool, exitAlive);
        Rig &r = fresh();
        ConnectionService::Timing timing = scaledTiming();
        timing.healthInterval = 60000ms; // only the path check probes
        ConnectionService &svc = r.make(timing);
        connectVerified(r);
        if (!exitAlive) QVERIFY(r.control({{"exit_ip", nullptr}}));
        // Marks where the statuses of this wake-up begin, so the connected that came before it is
        // left out of the check at the end.
        const qsizetype before = r.statuses.size();
        svc.pathMayHaveChanged(QStringLiteral("resume"));
        QCOMPARE(svc.status(), ConnStatus::reconnecting);
        svc.pathMayHaveChanged(QStringLiteral("default_route"));
        if (exitAlive) {
            QVERIFY(waitFor([&] { return svc.status() == ConnStatus::connected; }));
            // Two events, one check, logged under the later reason: the second event replaces the
            // first while the path is still settling.
            QCOMPARE(r.log().count(QStringLiteral("path verified after default_route")), 1);
            QCOMPARE(r.starts(), 1); // no new core
            return;
        }
        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("REHEAL start: default_route")); }));
        QCOMPARE(r.log().count(QStringLiteral("path lost after")), 1);
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::connected; }));
        QVERIFY(r.log().contains(QStringLiteral("REHEAL ok")));
        QCOMPARE(r.starts(), 2);
        // The loop stops one short of the end because the last entry is the rightful connected.
        // Any other connected in this stretch would have been shown before the heal was through.
        for (qsizetype i = before; i + 1 < r.statuses.size(); ++i)
            QVERIFY(r.statuses[i].status != ConnStatus::connected);
    }

    // Another program already holds the port the core was told to use (taken between the choice
    // and the core's bind) and answers like a core: the client is never connected through it and
    // it never receives a request, so never the secret.
    void squatterOnControlPortNeverConnects() {
        Rig &r = fresh();
        QTcpServer squatter;
        // Port 0 lets the system choose a free port, which is then forced on the runner. The
        // squatter is served by this thread's event loop and so can answer while QCoro::waitFor()
        // runs the connect.
        QVERIFY(squatter.listen(QHostAddress::LocalHost, 0));
        int requests = 0;
        QObject::connect(&squatter, &QTcpServer::newConnection, &squatter, [&] {
            while (QTcpSocket *s = squatter.nextPendingConnection()) {
                // Counts accepted connections, before anything is read from them. Zero at the end
                // therefore says more than that no request arrived: the client did not even
                // connect to this port.
                ++requests;
                // The content length has to fit the body or a client would wait for more:
                // `{"version":"squat"}` is 19 bytes. The answer is meant to look right, so that
                // only the question of who holds the port can turn the client away.
                s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: 19\r\n"
                         "Connection: close\r\n\r\n{\"version\":\"squat\"}");
                s->disconnectFromHost();
            }
        });
        ConnectionService &svc = r.make(scaledTiming(), {}, squatter.serverPort());
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY(!res.ok());
        QVERIFY(!r.statusList().contains(ConnStatus::connected));
        QCOMPARE(requests, 0);
    }

    // A disconnect and a new connect while a re-heal is still stopping the old core (which takes its
    // time to exit and keeps answering meanwhile): the connect waits for that stop and comes up on a
    // fresh core; the stopping core is never steered back to `to-proxy`.
    void connectWhileRehealStopsCore() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        const qint64 oldPid = r.journal().first().pid;
        // Losing the exit brings on the heal, and the slow exit keeps the old core alive for three
        // seconds after it is told to stop. The `stop` entry awaited below marks the start of that
        // window, and the disconnect and connect have to fall within it.
        QVERIFY(r.control({{"slow_exit_ms", 3000}, {"exit_ip", nullptr}}));
        QVERIFY(waitFor([&] {
            for (const auto &e : r.journal())
                if (e.pid == oldPid && e.event == QLatin1String("stop")) return true;
            return false;
        }));
        r.disconnect();
        const auto res = QCoro::waitFor(svc.connect());
        QVERIFY2(res.ok(), qPrintable(res.msg()));
        QCOMPARE(svc.status(), ConnStatus::connected);
        QCOMPARE(svc.exitIp(), kExit);
        QVERIFY(!r.log().contains(QStringLiteral("connect 8-miss")));
        // The original core and one more: the interrupted heal and the new connect did not each
        // start a core. The checks below tie the only process left to the one the runner holds.
        QCOMPARE(r.starts(), 2);
        const QList<qint64> running = corePids(r.sidecarDir());
        QCOMPARE(running.size(), 1);
        QCOMPARE(qint64(svc.singboxRunner().process()->processId()), running.first());
    }

    // A control API that stops answering (a hung core) starts a reconnect; once it answers again the exit is
    // re-established (the first attempt sees no change of address, the second does).
    void deadApiReconnects() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        r.freeze(true);
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::reconnecting; }));
        r.freeze(false);
        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("auto-reconnect ok (attempt ")); }, 30000));
        QCOMPARE(svc.status(), ConnStatus::connected);
        QCOMPARE(svc.exitIp(), kExit);
        QCOMPARE(svc.lastError(), QString());
        const QString log = r.log();
        QVERIFY(log.contains(QStringLiteral("[WARN] health · unhealthy: clash version unreachable")));
        QVERIFY(log.contains(QStringLiteral("[WARN] conn · auto-reconnect start")));
        QVERIFY(log.contains(QStringLiteral("· egress 45.77.x.x")));
        // The core was only frozen and not lost, so the reconnect goes on with the same process.
        // Compare diedCoreIsRestarted(), where a new one is needed.
        QCOMPARE(r.starts(), 1);
        // Health checking and traffic polling run again.
        const int verifies = r.backend.countTo(kVerifyPath);
        QVERIFY(waitFor([&] { return r.backend.countTo(kVerifyPath) > verifies; }));
    }

    void reconnectExhausted_data() {
        QTest::addColumn<QString>("kind");
        QTest::newRow("api answers, exit gone") << "no-exit";
        QTest::newRow("core died") << "died";
    }
    void reconnectExhausted() {
        QFETCH(QString, kind);
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        // Two ways for every attempt to fail. A dead core needs each new start to fail, and the
        // variables must be set before it dies, or the first reconnect could start a working one.
        // In the other case the core is frozen just long enough to trigger the reconnect, then
        // thawed, since it could not take the control request otherwise, and left without an exit.
        if (kind == QLatin1String("died")) {
            // The reconnect starts a fresh core; make every fresh start fail.
            qputenv("TAVRO_FAKE_FAIL_LINE", "FATAL[0000] start service: simulated failure");
            qputenv("TAVRO_FAKE_FAIL_STARTS", "all");
            QVERIFY(r.control({{"die_after_ms", 0}}));
        } else {
            r.freeze(true);
            QVERIFY(waitFor([&] { return svc.status() == ConnStatus::reconnecting; }));
            r.freeze(false);
            QVERIFY(r.control({{"exit_ip", nullptr}}));
        }
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::error; }, 60000));
        QCOMPARE(svc.lastError(), kFailClosed);
        const QString log = r.log();
        for (int n = 1; n <= 5; ++n)
            QVERIFY(log.contains(QStringLiteral("[WARN] conn · auto-reconnect attempt %1 fail").arg(n)));
        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("failsafe(block): auto-reconnect exhausted")); }));
        // A core that still runs must end up on `block`. Where no core could be started there is
        // no selector to look at, so the absence of any process is checked instead.
        if (kind == QLatin1String("no-exit"))
            QCOMPARE(r.selections().last(), QStringLiteral("block"));
        else
            QVERIFY(corePids(r.sidecarDir()).isEmpty());
    }

    // A core that dies while connected is started afresh by the reconnect: the tunnel comes back.
    void diedCoreIsRestarted() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        const QList<qint64> before = corePids(r.sidecarDir());
        QVERIFY(r.control({{"die_after_ms", 0}}));
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::reconnecting; }));
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::connected; }, 30000));
        QVERIFY(r.log().contains(QStringLiteral("[INFO] conn · auto-reconnect ok (attempt ")));
        QCOMPARE(svc.exitIp(), kExit);
        const QList<qint64> after = corePids(r.sidecarDir());
        QCOMPARE(after.size(), 1);
        QVERIFY(!before.contains(after.first()));
        QCOMPARE(r.selections().last(), QStringLiteral("to-proxy"));
    }

    void disconnectDuringReconnectPause() {
        Rig &r = fresh();
        ConnectionService::Timing timing = scaledTiming();
        // The pauses are long enough that the disconnect falls into one of them instead of into an
        // attempt. The loop then has to notice it and stop, and not reconnect against the user's
        // wish.
        timing.reconnectPauses = {1500ms, 1500ms, 1500ms, 1500ms, 1500ms};
        ConnectionService &svc = r.make(timing);
        connectVerified(r);
        r.freeze(true);
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::reconnecting; }));
        r.freeze(false);
        r.disconnect();
        QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("[INFO] conn · auto-reconnect aborted")); }));
        QCOMPARE(svc.status(), ConnStatus::disconnected);
        QCOMPARE(r.selections().last(), QStringLiteral("direct"));
    }

    // ---- traffic and prewarm ----------------------------------------------------------------------

    void trafficRates() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        // The first reading after the start has no rate; later ones do, in the core's proportion.
        QVERIFY(waitFor([&] { return r.traffic.size() >= 5; }));
        const Traffic first = r.traffic[1];
        QCOMPARE(first.upRate, 0.0);
        QCOMPARE(first.downRate, 0.0);
        const Traffic later = r.traffic.last();
        QVERIFY(later.downRate > 0 && later.upRate > 0);
        // The ratio is compared because it does not depend on how long an interval really was.
        // 150000 / 20000 is 7.5, so 7.0 to 8.0 passes.
        QVERIFY(qAbs(later.downRate / later.upRate - 150000.0 / 20000.0) < 0.5);
        QVERIFY(later.downTotalMb >= first.downTotalMb);
        // The core's counters start again: that reading gives 0, not a negative rate.
        QVERIFY(r.control({{"reset_counters", true}}));
        // Only readings after this point are searched. The first one whose total is below the
        // earlier total is the reading after the reset, and its rates must be 0.
        const int seen = int(r.traffic.size());
        QVERIFY(waitFor([&] {
            for (int i = seen; i < r.traffic.size(); ++i)
                if (r.traffic[i].downTotalMb < later.downTotalMb) return true;
            return false;
        }));
        for (int i = seen; i < r.traffic.size(); ++i) {
            if (r.traffic[i].downTotalMb < later.downTotalMb) {
                QCOMPARE(r.traffic[i].downRate, 0.0);
                QCOMPARE(r.traffic[i].upRate, 0.0);
                break;
            }
        }
        // Stopping publishes the zero figures.
        r.disconnect();
        QVERIFY(waitFor([&] { return r.traffic.last() == Traffic{}; }));
        QCOMPARE(svc.traffic(), Traffic{});
    }

    // While no screen shows the figures the core is not asked for them; when one does again, the
    // figures come at once and are the mean over the pause, not a spike.
    void trafficPausesWhileUnwatched() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        QVERIFY(waitFor([&] { return r.traffic.size() >= 4; }));
        const Traffic running = r.traffic.last();
        svc.setTrafficWatched(false);
        QTest::qWait(100); // a reading already on its way may still land
        const qsizetype paused = r.traffic.size();
        QTest::qWait(1500); // ten intervals
        QCOMPARE(r.traffic.size(), paused);

        svc.setTrafficWatched(true);
        // The limit is shorter than one polling interval (1500 ms for ten, so 150 ms), which means
        // that only a reading taken at once can pass.
        QVERIFY(waitFor([&] { return r.traffic.size() > paused; }, 100));
        const Traffic resumed = r.traffic[paused];
        // Dividing the bytes of the whole pause, about 1600 ms, by a single 150 ms interval would
        // show more than ten times the real rate. The 30 percent margin allows for timing jitter
        // but not for that.
        QVERIFY2(qAbs(resumed.downRate - running.downRate) < 0.3 * running.downRate,
                 qPrintable(QStringLiteral("%1 after the pause, %2 before").arg(resumed.downRate).arg(running.downRate)));
        QVERIFY(resumed.downTotalMb > running.downTotalMb);
    }

    void prewarm_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<int>("startDelayMs");
        QTest::addColumn<bool>("startsCore");
        QTest::newRow("no exit: nothing started") << kNoLinePhone << 0 << false;
        QTest::newRow("core ready before connect") << kPhone << 0 << true;
        QTest::newRow("connect catches up with a slow start") << kPhone << 600 << true;
    }
    void prewarm() {
        QFETCH(QString, phone);
        QFETCH(int, startDelayMs);
        QFETCH(bool, startsCore);
        Rig &r = fresh(phone);
        if (startDelayMs) qputenv("TAVRO_FAKE_START_DELAY_MS", QByteArray::number(startDelayMs));
        ConnectionService &svc = r.make();
        auto warming = svc.prewarm();
        // An account without an exit makes the prewarm end quietly: no core, no profile, no log
        // line and no error status, since the user has not asked for anything yet.
        if (!startsCore) {
            QCoro::waitFor(std::move(warming));
            QCOMPARE(r.starts(), 0);
            QVERIFY(!svc.profile());
            QVERIFY(!r.log().contains(QStringLiteral("prewarm")));
            QCOMPARE(svc.status(), ConnStatus::disconnected);
            return;
        }
        if (startDelayMs) {
            // Makes sure the connect arrives while the prewarm's start is still under way. It has
            // to wait for that core and use the profile already fetched, which the counts of one
            // start and one profile request at the end confirm.
            QVERIFY(waitFor([&] { return svc.isCoreStarting(); }));
            const auto res = QCoro::waitFor(svc.connect());
            QVERIFY2(res.ok(), qPrintable(res.msg()));
            QVERIFY(r.log().contains(QStringLiteral("conn · connect: prewarm 追赶中（核起动未完成·等待其就绪·UI 显准备安全通道）")));
            QCoro::waitFor(std::move(warming));
        } else {
            QCoro::waitFor(std::move(warming));
            QCOMPARE(r.selections(), QStringList{QStringLiteral("direct")});
            QCOMPARE(svc.status(), ConnStatus::disconnected);
            QVERIFY(QCoro::waitFor(svc.connect()).ok());
        }
        QVERIFY(r.log().contains(QStringLiteral("[INFO] conn · prewarm done (core ready · selector=direct)")));
        QCOMPARE(r.starts(), 1);
        QCOMPARE(r.backend.countTo(kProfilePath), 1);
    }

    // ---- shutdown ---------------------------------------------------------------------------------

    void shutdownStopsEverything_data() {
        QTest::addColumn<QString>("state");
        QTest::newRow("connected") << "connected";
        QTest::newRow("core start in flight") << "starting";
        QTest::newRow("reconnect pausing") << "reconnecting";
        QTest::newRow("probing") << "probing";
    }
    void shutdownStopsEverything() {
        QFETCH(QString, state);
        Rig &r = fresh();
        ConnectionService::Timing timing = scaledTiming();
        // With these long waits the service sits in the pause or between two probes when the
        // shutdown comes. The shutdown has to break off the wait; it cannot count on its running
        // out soon.
        timing.reconnectPauses = {5000ms, 5000ms, 5000ms, 5000ms, 5000ms};
        timing.probeDelays = {3000ms};
        if (state == QLatin1String("starting")) qputenv("TAVRO_FAKE_START_DELAY_MS", "500");
        if (state == QLatin1String("probing")) qputenv("TAVRO_FAKE_EXIT_IP", "none");
        ConnectionService &svc = r.make(timing);
        // Only the `starting` and `probing` cases have a connect in flight. Its task is kept so
        // that the end can check that it finishes with a failure and does not hang once the
        // service has shut down.
        std::optional<QCoro::Task<Result<NoData>>> running;
        if (state == QLatin1String("connected") || state == QLatin1String("reconnecting")) {
            connectVerified(r);
            if (state == QLatin1String("reconnecting")) {
                r.freeze(true);
                QVERIFY(waitFor([&] { return svc.status() == ConnStatus::reconnecting; }));
                r.freeze(false);
            }
        } else {
            running.emplace(svc.connect());
            if (state == QLatin1String("starting"))
                QVERIFY(waitFor([&] { return svc.isCoreStarting(); }));
            else
                QVERIFY(waitFor([&] { return r.log().contains(QStringLiteral("probe r0 ")); }));
        }
        QCoro::waitFor(svc.shutdown());
        // Set before the checks, so that cleanup() does not shut down again even if one of them
        // fails.
        r.shutDown = true;
        QCOMPARE(svc.status(), ConnStatus::disconnected);
        QVERIFY(!svc.profile());
        QVERIFY(r.streamsClosed);
        QCOMPARE(r.statusList().last(), ConnStatus::disconnected);
        QVERIFY(corePids(r.sidecarDir()).isEmpty());
        if (running) {
            const auto res = QCoro::waitFor(std::move(*running));
            QVERIFY(!res.ok());
        }
        QVERIFY(!QFileInfo::exists(r.sidecarDir() + QStringLiteral("/run_config.json")));
    }

    // ---- one-click repair ------------------------------------------------------------------------

    // The diagnosis screen's repair never lets traffic pass outside the tunnel: from its start to
    // its end the journal shows no `direct`, neither chosen nor as a fresh core's first member.
    void repair_data() {
        QTest::addColumn<QString>("from");
        QTest::addColumn<bool>("healed");
        QTest::newRow("connected, exit moved, healed") << "connected" << true;
        QTest::newRow("connected, mismatch persists") << "connected-stuck" << false;
        QTest::newRow("failed closed, healed") << "error" << true;
        QTest::newRow("disconnected: plain connect") << "disconnected" << true;
    }
    void repair() {
        QFETCH(QString, from);
        QFETCH(bool, healed);
        Rig &r = fresh();
        ConnectionService::Timing timing = scaledTiming();
        timing.healthInterval = 60000ms; // the repair, not the health check, finds the mismatch
        ConnectionService &svc = r.make(timing);
        const QString moved = QStringLiteral("198.51.100.7");
        if (from == QLatin1String("error")) {
            // Gets to the error status by the real way: the connect finds an exit the backend does
            // not expect, and the heal cannot put that right. Afterwards the backend expects the
            // usual exit again, so that the repair can succeed.
            r.backend.setExitIp(moved);
            QVERIFY(QCoro::waitFor(svc.connect()).ok());
            QVERIFY(waitFor([&] { return svc.status() == ConnStatus::error; }));
            r.backend.setExitIp(kExit);
        } else {
            connectVerified(r);
            if (from == QLatin1String("disconnected")) {
                QVERIFY(r.disconnect().ok());
            } else {
                const QString device = r.deviceId();
                r.backend.setDeviceExitIp(device, moved);
                // The backend moves the device back onto its line when the profile is fetched again.
                if (from == QLatin1String("connected"))
                    QObject::connect(&r.backend, &FakeBackend::requestServed, &r.backend,
                                     [&r, device](const fakes::LoggedRequest &q) {
                                         // Only a repair that really fetches the profile again
                                         // gets the device back onto its line. Without this hook,
                                         // as in `connected-stuck`, the verification after the
                                         // heal goes on failing.
                                         if (q.path == kProfilePath) r.backend.setDeviceExitIp(device, kExit);
                                     });
            }
        }
        const int startsBefore = r.starts();
        // Entries by position, not by time: the disconnect's last one can share the repair's first millisecond.
        const qsizetype journalBefore = r.journal().size();
        const auto result = QCoro::waitFor(svc.repair());
        const qsizetype journalAfter = r.journal().size();
        QCOMPARE(result.ok(), healed);
        QCOMPARE(result.msg(), healed ? QStringLiteral("已连接") : kFailClosed);
        if (healed) QCOMPARE(svc.status(), ConnStatus::connected);
        else QVERIFY(waitFor([&] { return svc.status() == ConnStatus::error; }));

        QStringList during;
        // Starts are listed along with selections, because a fresh core that came up on `direct`
        // would let traffic out before anyone had selected anything.
        for (const auto &e : r.journal().mid(journalBefore, journalAfter - journalBefore))
            if (e.event == QLatin1String("select") || e.event == QLatin1String("start"))
                during << e.event + QLatin1Char(':') + e.name;
        QVERIFY2(!during.join(QLatin1Char(' ')).contains(QStringLiteral("direct")), qPrintable(during.join(QLatin1Char(' '))));
        if (from == QLatin1String("disconnected")) {
            QCOMPARE(r.starts(), startsBefore); // the running core only switches back
            QVERIFY(!r.log().contains(QStringLiteral("diagnosis_repair")));
        } else {
            // Blocked first, a fresh core that starts blocked, then the tunnel again.
            QVERIFY(r.log().contains(QStringLiteral("REHEAL start: diagnosis_repair")));
            QCOMPARE(r.starts(), startsBefore + 1);
            // value(0) gives an empty string for an empty list, so a repair that did nothing fails
            // the check here instead of reading past the end.
            QVERIFY2(during.value(0) == QStringLiteral("select:block") && during.contains(QStringLiteral("start:block")),
                     qPrintable(during.join(QLatin1Char(' '))));
        }
    }
    // The guard follows the session: locked from the first step of a connect, blocked when the
    // tunnel fails closed, lifted only by the user's disconnect; quitting mid-session leaves it.
    void guardFollowsTheSession() {
        Rig &r = fresh();
        auto guard = std::make_shared<RecordingGuard>();
        ConnectionService::Settings settings;
        settings.guardEnabled = true;
        settings.guardFacility = guard;
        ConnectionService &svc = r.make(scaledTiming(), settings);
        connectVerified(r);
        QCOMPARE(guard->asked, QStringList{QStringLiteral("locked")});
        // Every core of a session starts blocked: the start entry of the core names `block`.
        QCOMPARE(r.journal().first().name, QStringLiteral("block"));
        QVERIFY(r.disconnect().ok());
        QCOMPARE(guard->asked.last(), QStringLiteral("none"));

        // The exit cannot be confirmed: failed closed, and the guard blocks the tunnel too.
        r.backend.setExitIp(QStringLiteral("198.51.100.7"));
        QVERIFY(QCoro::waitFor(svc.connect()).ok());
        // The connect reports success first. The verification behind it then finds the mismatch,
        // the heal does not help, and only then do both the status and the guard change, so they
        // are awaited together.
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::error && guard->asked.last() == QLatin1String("blocked"); }));

        // Quitting now keeps traffic blocked for the next start, which finds it so.
        QCoro::waitFor(svc.shutdown());
        QCOMPARE(guard->asked.last(), QStringLiteral("blocked"));
        // Stands for the next start of the program. The guard object is the same one, so `inForce`
        // still holds the blocked rules and restoreGuard() has something to find. It turns them
        // into the error status, where the user has to lift the block explicitly.
        ConnectionService &next = r.make(scaledTiming(), settings);
        QCoro::waitFor(next.restoreGuard());
        QVERIFY(next.lockedOut());
        QCOMPARE(next.status(), ConnStatus::error);
        QCoro::waitFor(next.unlockGuard());
        QVERIFY(!next.lockedOut());
        QCOMPARE(next.status(), ConnStatus::disconnected);
        QCOMPARE(guard->inForce.mode, platform::guard::Mode::none);

        // Rules found without a session of ours are removed, and nothing is locked out.
        guard->inForce = {platform::guard::Mode::locked, QStringLiteral("0123456789abcdef")};
        QCoro::waitFor(r.svc->shutdown());
        ConnectionService &third = r.make(scaledTiming(), settings);
        QCoro::waitFor(third.restoreGuard());
        QVERIFY(!third.lockedOut());
        QCOMPARE(guard->inForce.mode, platform::guard::Mode::none);
    }

    // A repair asked while a connect is under way answers with that connect's outcome.
    void repairWhileConnectingWaitsForTheConnect() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        // The slow start keeps the connect in progress long enough for the repair to arrive during
        // it.
        qputenv("TAVRO_FAKE_START_DELAY_MS", "600");
        auto connecting = svc.connect();
        QVERIFY(waitFor([&] { return svc.status() == ConnStatus::connecting; }));
        const auto repaired = QCoro::waitFor(svc.repair());
        qunsetenv("TAVRO_FAKE_START_DELAY_MS");
        QCOMPARE(svc.status(), ConnStatus::connected);
        QVERIFY(repaired.ok());
        QVERIFY(QCoro::waitFor(std::move(connecting)).ok());
        QVERIFY(!r.log().contains(QStringLiteral("diagnosis_repair"))); // no heal on top of the connect
    }

    // A guard that cannot be put in force: no tunnel is attempted and nothing is routed.
    void guardFailureFailsTheConnect() {
        Rig &r = fresh();
        auto guard = std::make_shared<RecordingGuard>();
        // Every request to put rules in force is refused, so the connect has to stop at its first
        // step with a code of its own.
        guard->failing = true;
        ConnectionService::Settings settings;
        settings.guardEnabled = true;
        settings.guardFacility = guard;
        ConnectionService &svc = r.make(scaledTiming(), settings);
        const auto result = QCoro::waitFor(svc.connect());
        QVERIFY(!result.ok());
        QCOMPARE(result.code().value_or(QString()), QStringLiteral("GUARD_FAILED"));
        QCOMPARE(svc.status(), ConnStatus::error);
        QVERIFY(!r.selections().contains(QStringLiteral("to-proxy")));
    }

    // Signing out stops the core and deletes its run configuration; the next account's core is
    // its own, never the last one's.
    void nextAccountGetsItsOwnCore() {
        Rig &r = fresh();
        ConnectionService &svc = r.make();
        connectVerified(r);
        const QString first = runConfigUuid(svc.singboxRunner().runConfigFile());
        QVERIFY(!first.isEmpty());
        // endSession() does not go through Rig::disconnect(), so the mark is set here. Otherwise a
        // `direct` chosen while signing out could be taken for a leak in cleanup().
        r.disconnectMarks.append(QDateTime::currentMSecsSinceEpoch());
        QCoro::waitFor(svc.endSession());
        QVERIFY(corePids(r.sidecarDir()).isEmpty());
        QVERIFY(!QFileInfo::exists(r.sidecarDir() + QStringLiteral("/run_config.json")));

        // The second account signs in on the same rig: its tokens replace the first one's in the
        // shared store, and the same service connects again. A core or run configuration kept from
        // before would show up as an unchanged uuid.
        const auto pair = r.backend.issueTokens(QStringLiteral("13800000004"));
        QCoro::waitFor(r.tokens->saveTokens(pair.first, pair.second));
        QVERIFY(QCoro::waitFor(svc.connect()).ok());
        const QString second = runConfigUuid(svc.singboxRunner().runConfigFile());
        QVERIFY(!second.isEmpty());
        QVERIFY(second != first);
    }
};

// The tests need an event loop for processes, sockets and timers but no window system, so they run
// on a QCoreApplication.
QTEST_GUILESS_MAIN(ConnectionServiceTest)
#include "test_connection_service.moc"
