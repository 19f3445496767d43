// The real runner against the fake core (a real child process started like sing-box), with scaled
// timing: the start/stop cycle, reuse, waiting for a start in progress, the adapter-conflict retry,
// the log tail, the poll budget, and every bad input ending in its start result with nothing left.
#include "fake_core_control.h"
#include "model/profile.h"
#include "platform/linux/proc_processes.h"
#include "platform/system_commands.h"
#include "service/tunnel/singbox_runner.h"
#include "support/test_env.h"
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QCoro/QCoroNetworkReply>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tavro;
using test::FakeCoreControl;
using test::FakeCoreEnv;
using json = nlohmann::json;

namespace {
// Factor handed to Timing::scaled for the runner's waits. The messages do not follow it: a start
// that runs out of time at this scale still says 30s, and the tests below compare that fixed text.
constexpr double kScale = 0.1;

// A profile complete enough to start a core. The runner checks the handshake keys: with uuid, flow
// or reality taken out, as some tests do through a patch, the start ends in CONFIG_INVALID.
// Dropping such a key here would break the tests that expect a running core.
json profileJson() {
    return json{{"server", "203.0.113.7"},
                {"port", 443},
                {"uuid", "0f4c3e4a-5b8d-4c21-9f2e-6a1d7b3c9e10"},
                {"flow", "xtls-rprx-vision"},
                {"servername", "www.microsoft.com"},
                {"reality", {{"publicKey", "dwrjY6KiAMPxKdlF7T4AWFXXBtsxeHCXtBQYeCOdZV4"}, {"shortId", "0123abcd"}}},
                {"clientFingerprint", "chrome"}};
}
// The patch follows JSON merge rules: a null removes the key, an object is merged into the
// existing one, another value replaces it. So {"uuid": null} gives a profile without a uuid, and
// {"uuid": "another"} changes that one key and keeps server, port and the rest.
ConnectionProfile profile(const json &patch = json::object()) {
    json j = profileJson();
    j.merge_patch(patch);
    return ConnectionProfile::fromJson(j);
}

// Without a name this is the directory itself, as needed for the working directory check and for
// badInput, which puts a plain file in its place.
QString sidecar(const QString &name = {}) {
    const QString dir = SingboxRunner::sidecarDir();
    return name.isEmpty() ? dir : QDir(dir).filePath(name);
}

// The URL is taken by value because the coroutine suspends: its frame then owns the string, while
// a reference to the caller's temporary could dangle. The manager is declared before the reply, so
// the reply is destroyed first.
QCoro::Task<QByteArray> httpGet(QString url) {
    QNetworkAccessManager http;
    // The simulated exit is a local address, so a proxy configured on the machine must not come
    // between the test and the answer.
    http.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req{QUrl(url)};
    // A request that stalls for two seconds is aborted and counts as an error, so an exit that
    // does not answer cannot hang the test.
    req.setTransferTimeout(2000);
    std::unique_ptr<QNetworkReply> reply(http.get(req));
    auto awaitable = qCoro(reply.get());
    co_await awaitable.waitForFinished();
    // Any network error becomes one marker that no expected body equals. The check of the "block"
    // selector compares with exactly this text.
    co_return reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray("<error>");
}

// Waits while the event loop keeps running. Tests use it to let a start or stop they have not
// awaited yet make progress; a plain sleep would freeze that work along with the test.
void settle(int ms) { QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(ms))); }

// Adds one for each "start" entry in the fake core's journal, whichever process wrote it. Tests
// about failing starts read the attempt count from the fake_core_starts file instead.
int startsOf(const FakeCoreEnv &fake) {
    int n = 0;
    for (const auto &e : fake.journal())
        n += e.event == QLatin1String("start");
    return n;
}

// Another program of the user's listening on a loopback port: answers /version like a core would
// and keeps every request it receives.
class Squatter : public QObject {
public:
    // One element for each readyRead, so a request arriving in pieces would fill several. The
    // tests need no more than whether the list is empty.
    QList<QByteArray> requests;
    // Port 0 lets the system pick a free port, which port() then reports. Listening can fail on a
    // port in use and the constructor does not report it, so a test has to check listening()
    // before it relies on the squatter.
    explicit Squatter(quint16 port = 0) {
        m_server.listen(QHostAddress::LocalHost, port);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            // One newConnection signal may stand for several waiting connections, so the queue is
            // drained until it returns null.
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                // The socket is deleted through the event loop because it is still emitting its
                // own signal at this point.
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                // With the socket as context the handler goes away with it. Capturing this is
                // sound because the sockets are children of m_server, which is a member and so
                // dies with the squatter.
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    requests << s->readAll();
                    // A well-formed version answer: a runner that asked this port could take it
                    // for a core. That makes an empty request list meaningful, since nothing in
                    // the reply itself would give the squatter away.
                    const QByteArray body = R"({"version":"squatter 1.0"})";
                    s->write("HTTP/1.1 200 OK\r\nContent-Type: application/json\r\nContent-Length: " +
                             QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body);
                    // Closes after the queued bytes are written, so the client gets the whole
                    // answer before the connection ends.
                    s->disconnectFromHost();
                });
            }
        });
    }
    bool listening() const { return m_server.isListening(); }
    quint16 port() const { return m_server.serverPort(); }

private:
    QTcpServer m_server;
};
} // namespace

// Each test sets up one situation, builds a runner on the stack and drives its coroutines to the
// end with QCoro::waitFor. It then compares the returned result with what the fake core wrote to
// its journal, what the command counters say and what lies in the sidecar directory. Faults are
// passed to the core through TAVRO_FAKE_* variables, which the child process inherits, so they
// have to be set before the start they are meant for.
class TestSingboxRunner : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnv> m_env;
    // Built on the root directory of m_env and declared after it, so it is also destroyed before
    // it.
    std::unique_ptr<FakeCoreEnv> m_fake;
    // Some tests change single values. They do so before they construct the runner, which receives
    // the timing in its constructor.
    SingboxRunner::Timing m_timing = SingboxRunner::Timing::scaled(kScale);

    // Nothing of a core is left: no handle, no process from the sidecar directory, no run configuration.
    void verifyNothingLeft(SingboxRunner &runner) {
        // A failing check in this helper returns from the helper, not from the test that called
        // it. The test is marked as failed, but the lines after the call still run.
        QVERIFY(!runner.holdsCore());
        QVERIFY(!runner.process());
        QVERIFY(!runner.clash());
        QCOMPARE(m_fake->commands().runningCores(), 0);
        QVERIFY(!QFile::exists(sidecar(QStringLiteral("run_config.json"))));
    }

private slots:
    // QtTest calls this before every test function and again for every data row, so the
    // environment, the counters and the timing start afresh even between rows of one table.
    void init() {
        m_env = std::make_unique<test::TestEnv>();
        m_fake = std::make_unique<FakeCoreEnv>(m_env->root());
        // A failure here makes QtTest skip the test function, so no test runs against a fake that
        // is not ready.
        QVERIFY(m_fake->ok());
        m_timing = SingboxRunner::Timing::scaled(kScale);
    }
    void cleanup() {
        // The fake goes first because it was built on the environment's root directory.
        m_fake.reset();
        m_env.reset();
    }

    // The whole cycle: start, steer through the control API, probe the simulated exit, stop.
    void startSteerStop() {
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY2(r.ok, qPrintable(r.message));
        // The word sing-box appears twice because the runner's fixed text ends in it and the
        // version the core reports begins with it.
        QCOMPARE(r.message, QStringLiteral("core ready (sing-box sing-box 1.12.8)"));
        QVERIFY(!r.code);
        QVERIFY(runner.holdsCore());
        QCOMPARE(runner.process()->arguments(),
                 QStringList({QStringLiteral("run"), QStringLiteral("-c"), sidecar(QStringLiteral("run_config.json"))}));
        QCOMPARE(runner.process()->workingDirectory(), sidecar());

        const QString config = sidecar(QStringLiteral("run_config.json"));
        const auto perms = QFile::permissions(config);
        // The run configuration holds the control API's secret, so neither the group nor other
        // users may read it.
        QVERIFY(!(perms & (QFileDevice::ReadGroup | QFileDevice::ReadOther)));
        // 64 lower-case hex digits, that is 32 bytes.
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(FakeCoreControl::secretOf(config)).hasMatch());

        // A fresh core routes direct; the exit answers with the tunnel's address only on to-proxy.
        QCOMPARE(QCoro::waitFor(httpGet(m_fake->echoUrl())), QByteArray(R"({"ip":"127.0.0.1"})"));
        QVERIFY(QCoro::waitFor(runner.clash()->switchSelector(QStringLiteral("to-proxy"))));
        // The line breaks on both sides pin the match to a whole line, so a longer address or
        // another key ending in "ip" would not pass.
        QVERIFY(QCoro::waitFor(httpGet(m_fake->traceUrl())).contains("\nip=45.77.10.20\n"));
        QVERIFY(QCoro::waitFor(runner.clash()->closeAllConnections()));
        // Two snapshots 120 ms apart show that the counters are live. Both are tested for a value
        // before they are dereferenced, since a failed query yields none.
        const auto first = QCoro::waitFor(runner.clash()->getConnectionsSnapshot());
        settle(120);
        const auto second = QCoro::waitFor(runner.clash()->getConnectionsSnapshot());
        QVERIFY(first && second);
        QVERIFY(second->downloadTotal > first->downloadTotal);
        // An outbound the core does not know is refused, and the refusal comes back as false. The
        // list of selections checked after the stop has no entry for it.
        QVERIFY(!QCoro::waitFor(runner.clash()->switchSelector(QStringLiteral("nowhere"))));
        QVERIFY(QCoro::waitFor(runner.clash()->switchSelector(QStringLiteral("block"))));
        QCOMPARE(QCoro::waitFor(httpGet(m_fake->echoUrl())), QByteArray("<error>"));
        // A wrong secret gets nothing from the core.
        QVERIFY(!QCoro::waitFor(ClashApi(QStringLiteral("wrong"), m_timing.clash).getVersion()));

        // The core's output reached its log files while it ran.
        QVERIFY(test::TestEnv::readFile(sidecar(QStringLiteral("singbox_stderr.log"))).contains("sing-box started"));

        // Read before the stop, because process() is null once the core is gone. The journal's
        // last entry is matched with it below.
        const qint64 pid = runner.process()->processId();
        QCoro::waitFor(runner.stopCore());
        verifyNothingLeft(runner);
        // The first "direct" belongs to the start, the next two are the switches that succeeded
        // above, and the last "direct" comes from stopCore, which steers the core back before it
        // ends it.
        QCOMPARE(FakeCoreControl::selections(m_fake->journalPath()),
                 QStringList({QStringLiteral("direct"), QStringLiteral("to-proxy"), QStringLiteral("block"), QStringLiteral("direct")}));
        const auto journal = m_fake->journal();
        QCOMPARE(journal.last().event, QStringLiteral("stop")); // terminated after the switch to direct
        QCOMPARE(journal.last().pid, pid);
        QCOMPARE(m_fake->commands().adapterCleanups, 0);
    }

    // Everything a second start could disturb is recorded before the second call: the config's
    // bytes and time, the log, the process id and the count of administrator checks. The time is
    // needed besides the bytes, since rewriting the same content would leave the bytes equal.
    void healthyCoreReusedWithoutTouchingFiles() {
        SingboxRunner runner(m_timing);
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
        const QString config = sidecar(QStringLiteral("run_config.json"));
        const QByteArray configBefore = test::TestEnv::readFile(config);
        const QDateTime modified = QFileInfo(config).lastModified();
        const QByteArray logBefore = test::TestEnv::readFile(sidecar(QStringLiteral("singbox_stderr.log")));
        const qint64 pid = runner.process()->processId();
        const int checks = m_fake->commands().elevatedChecks;

        const CoreStartResult again = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY(again.ok);
        QCOMPARE(again.message, QStringLiteral("core already running"));
        QCOMPARE(runner.process()->processId(), pid);
        QCOMPARE(test::TestEnv::readFile(config), configBefore);
        QCOMPARE(QFileInfo(config).lastModified(), modified);
        QCOMPARE(test::TestEnv::readFile(sidecar(QStringLiteral("singbox_stderr.log"))), logBefore);
        // The reuse path answers before it gets to the administrator check, so the count stays
        // where the first start left it.
        QCOMPARE(m_fake->commands().elevatedChecks, checks);
        QCOMPARE(startsOf(*m_fake), 1);
        QCoro::waitFor(runner.stopCore());
    }

    // A profile for another account or exit never reuses the held core: it gets one of its own.
    void otherProfileGetsItsOwnCore() {
        SingboxRunner runner(m_timing);
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
        const qint64 pid = runner.process()->processId();
        // The patch changes the uuid alone. Server and port stay the same, so this shows that a
        // different account is enough to rule out reuse.
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile({{"uuid", "another"}}))).ok);
        QVERIFY(runner.process()->processId() != pid);
        QCOMPARE(startsOf(*m_fake), 2);
        QVERIFY(test::TestEnv::readFile(sidecar(QStringLiteral("run_config.json"))).contains("another"));
        QCoro::waitFor(runner.stopCore());
    }

    // A held core that stopped answering is stopped (its run configuration deleted) before a new start.
    void unresponsiveHeldCoreReplaced() {
        SingboxRunner runner(m_timing);
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
        const qint64 oldPid = runner.process()->processId();
        const QString oldSecret = FakeCoreControl::secretOf(sidecar(QStringLiteral("run_config.json")));
        // The muted core keeps running and just stops answering on its API. Reuse therefore has to
        // depend on an answer, not on the process being alive. The control request needs the
        // secret of the core that is running now.
        QVERIFY(QCoro::waitFor(FakeCoreControl::control(runner.clash()->baseUrl(), oldSecret, {{"api_mute", true}})));

        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY2(r.ok, qPrintable(r.message));
        QVERIFY(r.message.startsWith(QStringLiteral("core ready (sing-box ")));
        QVERIFY(runner.process()->processId() != oldPid);
        // A new start writes a new secret, so the one read from the old run configuration no
        // longer matches.
        QVERIFY(FakeCoreControl::secretOf(sidecar(QStringLiteral("run_config.json"))) != oldSecret);

        // The old core left (terminated) before the new one started.
        QStringList order;
        // Labels each journal entry by process id, so the comparison below checks the order across
        // both cores: the old one must have logged its stop before the new one logs its start.
        for (const auto &e : m_fake->journal())
            order << QStringLiteral("%1:%2").arg(e.pid == oldPid ? QStringLiteral("old") : QStringLiteral("new"), e.event);
        QCOMPARE(order, QStringList({QStringLiteral("old:start"), QStringLiteral("old:stop"), QStringLiteral("new:start")}));
        QCoro::waitFor(runner.stopCore());
        verifyNothingLeft(runner);
    }

    // A caller arriving while the prewarm is still starting waits for it instead of starting a core.
    void secondCallerWaitsForStartInProgress() {
        // With 500 ms until the core is ready and the second call made after about 200 ms, that
        // call falls well inside the start.
        qputenv("TAVRO_FAKE_START_DELAY_MS", "500");
        SingboxRunner runner(m_timing);
        auto prewarm = runner.prewarm(profile());
        settle(200);
        QVERIFY(runner.isStarting());
        const CoreStartResult waiter = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY2(waiter.ok, qPrintable(waiter.message));
        // The message tells the two paths apart: the waiter gets a text of its own, while the
        // prewarm returns the usual one with the version.
        QCOMPARE(waiter.message, QStringLiteral("core ready (waited prewarm)"));
        QCOMPARE(QCoro::waitFor(std::move(prewarm)).message, QStringLiteral("core ready (sing-box sing-box 1.12.8)"));
        QCOMPARE(startsOf(*m_fake), 1);
        // One check for two callers: the waiter did not go through the steps of a start itself.
        QCOMPARE(m_fake->commands().elevatedChecks, 1);
        QCoro::waitFor(runner.stopCore());
    }

    // A start that outlasts the waiting cap: the waiter gives up, the first start goes on.
    void waiterGivesUpAfterCap() {
        // The waiter joins after about 100 ms and may wait 300 ms, so it gives up at about 400 ms,
        // long before the core is ready at 1200 ms. Bringing these numbers closer together would
        // make the outcome depend on the machine's speed.
        qputenv("TAVRO_FAKE_START_DELAY_MS", "1200");
        m_timing.startWaitCapMs = 300;
        SingboxRunner runner(m_timing);
        auto first = runner.ensureCoreStarted(profile());
        settle(100);
        const CoreStartResult waiter = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY(!waiter.ok);
        QCOMPARE(waiter.code.value_or(QString()), QStringLiteral("STARTING_TIMEOUT"));
        QCOMPARE(waiter.message, QStringLiteral("内核启动超时，请重试"));
        // The waiter's timeout must not cancel the start it was waiting for, so the first caller
        // still gets its core.
        QVERIFY(QCoro::waitFor(std::move(first)).ok);
        QCOMPARE(startsOf(*m_fake), 1);
        QCoro::waitFor(runner.stopCore());
    }

    // The administrator check comes before every step that leaves a trace: no core is extracted,
    // no configuration written, no process killed and none started. The starting state has to be
    // cleared as well, or later callers would wait for a start that is not happening.
    void notElevatedStartsNothing() {
        m_fake->commands().elevated = false;
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QVERIFY(!r.ok);
        QCOMPARE(r.code.value_or(QString()), QStringLiteral("NOT_ADMIN"));
        QCOMPARE(r.message, QStringLiteral("连接需以管理员身份运行 App（TUN 网卡 / 路由 / WFP 需要管理员权限）。"));
        QVERIFY(!QFile::exists(sidecar(QStringLiteral("sing-box"))));
        QVERIFY(!QFile::exists(sidecar(QStringLiteral("run_config.json"))));
        QCOMPARE(m_fake->commands().kills, 0);
        QCOMPARE(startsOf(*m_fake), 0);
        QVERIFY(!runner.isStarting());
    }

    // The copy in the sidecar directory is the one shipped: same content is left alone, anything
    // else (even of the same length) is replaced.
    void assetExtractedByContent_data() {
        // Each row names how the planted copy differs from the shipped one and whether the runner
        // has to write it again.
        QTest::addColumn<QString>("planted");
        QTest::addColumn<bool>("rewritten");
        QTest::newRow("identical") << "same" << false;
        QTest::newRow("same length, other content") << "same-length" << true;
        QTest::newRow("shorter") << "shorter" << true;
        QTest::newRow("longer") << "longer" << true;
    }
    void assetExtractedByContent() {
        QFETCH(QString, planted);
        QFETCH(bool, rewritten);
        const QByteArray asset = test::TestEnv::readFile(m_fake->assetsDir() + QStringLiteral("/sidecar/sing-box"));
        QByteArray bytes = asset;
        // XOR with a non-zero value always changes the byte, so the copy differs in one place
        // while its length stays the same. A comparison by size would miss it.
        if (planted == QLatin1String("same-length"))
            bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5a);
        else if (planted == QLatin1String("shorter"))
            bytes.chop(1);
        else if (planted == QLatin1String("longer"))
            bytes += "trailer";
        // The runner has not run yet, so the directory for the planted copy has to be made here.
        QDir().mkpath(sidecar());
        QFile f(sidecar(QStringLiteral("sing-box")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
        // The buffered bytes have to reach the file before its time is set; written later, they
        // would renew the time.
        f.flush();
        // A minute back, so that a rewrite during the test is sure to give a different time.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-60);
        QVERIFY(f.setFileTime(before, QFileDevice::FileModificationTime));
        f.close();
        // A profile without keys stops the attempt right after the extraction.
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile({{"uuid", nullptr}})));
        QCOMPARE(r.code.value_or(QString()), QStringLiteral("CONFIG_INVALID"));
        QCOMPARE(test::TestEnv::readFile(sidecar(QStringLiteral("sing-box"))), asset);
        // The content equals the asset in every row by now, so the modification time is what shows
        // whether the file was written again.
        QCOMPARE(QFileInfo(sidecar(QStringLiteral("sing-box"))).lastModified() != before, rewritten);
        if (rewritten)
            QVERIFY(QFileInfo(sidecar(QStringLiteral("sing-box"))).isExecutable());
    }

    // A core that fails with an adapter conflict gets one clean-up of the adapter and one more attempt.
    void adapterConflictRetriedOnce_data() {
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("failStarts");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("cleanups");
        QTest::addColumn<int>("attempts");
        // The runner finds the conflict in the core's log output, so the rows feed it the lines a
        // core would print before it exits.
        const QString exists = QStringLiteral(
            "FATAL[0000] start service: start inbound/tun[tun-in]: configure tun interface: Cannot create a file when that file already exists.");
        // failStarts "1" makes the first start fail and lets the second succeed; "all" makes every
        // start fail. Here that gives a failed start, one clean-up, a good start: 1 clean-up and 2
        // attempts.
        QTest::newRow("conflict, then fine") << exists << QStringLiteral("1") << true << 1 << 2;
        QTest::newRow("mixed case phrases") << QStringLiteral("ERROR wintun: Create Adapter: object ALREADY EXISTS")
                                            << QStringLiteral("1") << true << 1 << 2;
        // The second failure is the same conflict, yet it brings neither another clean-up nor a
        // third attempt; the caller gets CORE_EXIT.
        QTest::newRow("conflict twice") << exists << QStringLiteral("all") << false << 1 << 2;
        QTest::newRow("element not found") << QStringLiteral("FATAL[0001] open existing adapter: Element not found.")
                                           << QStringLiteral("1") << true << 1 << 2;
        // A second start would have succeeded here too, so the single attempt shows that an error
        // of another kind is not retried.
        QTest::newRow("no conflict") << QStringLiteral("FATAL[0000] decode config: unknown field")
                                     << QStringLiteral("1") << false << 0 << 1;
    }
    void adapterConflictRetriedOnce() {
        QFETCH(QString, line);
        QFETCH(QString, failStarts);
        QFETCH(bool, ok);
        QFETCH(int, cleanups);
        QFETCH(int, attempts);
        qputenv("TAVRO_FAKE_FAIL_LINE", line.toUtf8());
        qputenv("TAVRO_FAKE_FAIL_STARTS", failStarts.toUtf8());
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QCOMPARE(r.ok, ok);
        QCOMPARE(m_fake->commands().adapterCleanups, cleanups);
        // The fake counts its launches in this file, including those that end in failure.
        QCOMPARE(test::TestEnv::readFile(sidecar(QStringLiteral("fake_core_starts"))).toInt(), attempts);
        if (!ok) {
            QCOMPARE(r.code.value_or(QString()), QStringLiteral("CORE_EXIT"));
            // The reported tail is exactly the line the core printed, so after a retry the message
            // holds the last attempt's output and not both.
            QCOMPARE(r.message, QStringLiteral("sing-box 启动后立即退出（多为权限/config 问题）。内核日志尾：") + line);
            verifyNothingLeft(runner);
        }
        QCoro::waitFor(runner.stopCore());
    }

    // The adapter clean-up through the system's own command path: a real program stands in for `ip`
    // on PATH, finishing at once, failing, or taking its time, so the command runner's waits all run.
    void adapterConflictRunsRealCommand_data() {
        QTest::addColumn<QByteArray>("behaviour");
        QTest::addColumn<bool>("allNative");
        // The start has to succeed in every row: the retry goes ahead whether the command works,
        // fails or is slow.
        QTest::newRow("ip at once") << QByteArray("exit 0") << false;
        QTest::newRow("ip fails") << QByteArray("echo 'Cannot find device \"tavro-tun\"' >&2; exit 1") << false;
        QTest::newRow("ip takes its time") << QByteArray("sleep 0.3") << false;
        QTest::newRow("native commands throughout") << QByteArray("exit 0") << true;
    }
    void adapterConflictRunsRealCommand() {
        QFETCH(QByteArray, behaviour);
        QFETCH(bool, allNative);
        if (allNative && !platform::linuxproc::mayAdministerNetwork())
            QSKIP("the native administrator check needs root or CAP_NET_ADMIN");
        const QString bin = m_env->root() + QStringLiteral("/bin");
        const QString calls = m_env->root() + QStringLiteral("/ip_calls");
        QVERIFY(QDir().mkpath(bin));
        QFile ip(bin + QStringLiteral("/ip"));
        QVERIFY(ip.open(QIODevice::WriteOnly));
        ip.write("#!/bin/sh\necho \"$*\" >> '" + calls.toUtf8() + "'\n" + behaviour + "\n");
        ip.close();
        ip.setPermissions(ip.permissions() | QFileDevice::ExeOwner);
        const QByteArray oldPath = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ':' + oldPath);
        qputenv("TAVRO_FAKE_FAIL_LINE", "FATAL[0000] start inbound/tun[tun-in]: configure tun interface: Cannot create a file when that file already exists.");
        m_fake->commands().realAdapterCommand = true;
        // The other rows keep the fake's commands and let just the adapter command through to the
        // system; this row replaces them altogether with the native ones.
        if (allNative)
            platform::setSystemCommands(nullptr);
        {
            // The runner lives in a block of its own, so it is destroyed before the search path
            // and the commands it uses are put back.
            SingboxRunner runner(m_timing);
            const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(test::TestEnv::readFile(sidecar(QStringLiteral("fake_core_starts"))).toInt(), 2);
            // The comparison is with the whole file, so it checks the arguments and also that the
            // command ran once.
            QCOMPARE(test::TestEnv::readFile(calls), QByteArray("link set tavro-tun down\n"));
            QCoro::waitFor(runner.stopCore());
            verifyNothingLeft(runner);
        }
        qputenv("PATH", oldPath);
        platform::setSystemCommands(m_fake->commandsPtr());
    }

    // While a core process still runs, the adapter may be its own: no clean-up, but the retry happens.
    void noAdapterCleanupWhileACoreRuns() {
        qputenv("TAVRO_FAKE_FAIL_LINE", "configure tun interface: Cannot create a file when that file already exists");
        qputenv("TAVRO_FAKE_FAIL_STARTS", "all");
        // The pretended core does not go away, so every round of kills runs to its limit. A short
        // settle time keeps that from stretching the test.
        m_timing.killSettleMs = 5;
        m_fake->commands().pretendRunning = true;
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QCOMPARE(r.code.value_or(QString()), QStringLiteral("CORE_EXIT"));
        QCOMPARE(m_fake->commands().adapterCleanups, 0);
        QCOMPARE(test::TestEnv::readFile(sidecar(QStringLiteral("fake_core_starts"))).toInt(), 2);
        // Each residual kill gives up after 1 + 8 kills: two attempts and two stops.
        QCOMPARE(m_fake->commands().kills, 4 * 9);
    }

    void logTailKeepsLastEightLines() {
        QStringList lines;
        for (int i = 1; i <= 20; ++i)
            lines << QStringLiteral("line %1").arg(i);
        qputenv("TAVRO_FAKE_FAIL_LINE", lines.join(QLatin1Char('\n')).toUtf8());
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        QCOMPARE(r.message, QStringLiteral("sing-box 启动后立即退出（多为权限/config 问题）。内核日志尾：") +
                                lines.mid(12).join(QStringLiteral(" | ")));
    }

    // The core runs and logs its start but does not become ready on its API, so the runner has to
    // spend its whole budget before it gives up. The log tail in the message shows that the core
    // itself was up.
    void clashTimeoutAfter33Polls() {
        qputenv("TAVRO_FAKE_API_UNREADY", "1");
        SingboxRunner runner(m_timing);
        QElapsedTimer elapsed;
        elapsed.start();
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        // Just a lower bound: a loaded machine may take longer, but giving up before the budget is
        // spent would be an error.
        QVERIFY(elapsed.elapsed() >= m_timing.pollBudgetMs);
        QCOMPARE(r.code.value_or(QString()), QStringLiteral("CLASH_TIMEOUT"));
        QVERIFY(r.message.startsWith(QStringLiteral("clash-api 30s 未就绪（TUN 未起来？）。内核日志尾：")));
        QVERIFY(r.message.contains(QStringLiteral("started at tavro-tun")));
        // 33 polls. Those before the core listens are not sent at all: the five of the short first
        // delays may all come that early, as they do when the fake starts under the sanitizers.
        const auto polls = test::TestEnv::readFile(sidecar(QStringLiteral("fake_core_version_polls"))).count('\n');
        // With the five short delays this allows 28 to 33 polls, since up to five may fall before
        // the core listens.
        const auto early = qsizetype(m_timing.pollDelaysMs.size());
        QVERIFY2(polls <= 33 && polls >= 33 - early, qPrintable(QString::number(polls)));
        verifyNothingLeft(runner);
    }

    // Only the core this runner started answers for it: each start puts the control API on a port
    // of its own, asks it only while the core runs and the listening socket is the core's, and the
    // secret never reaches another listener.
    void controlApiIsTheCoresOwn_data() {
        QTest::addColumn<QString>("squat");
        QTest::addColumn<QString>("code"); // "" = the core starts
        // In the first two rows the squatter sits on a port the runner might be expected to use,
        // and the start must succeed beside it. In the last two the runner is made to pick the
        // squatter's own port, and the start must fail although something there would answer.
        QTest::newRow("squatter on the template's port") << "template" << "";
        QTest::newRow("squatter takes the last core's port") << "last" << "";
        QTest::newRow("squatter on the chosen port, core without API") << "chosen-noapi" << "CLASH_TIMEOUT";
        QTest::newRow("squatter on the chosen port, core cannot bind") << "chosen" << "CORE_EXIT";
    }
    void controlApiIsTheCoresOwn() {
        QFETCH(QString, squat);
        QFETCH(QString, code);
        SingboxRunner runner(m_timing);
        std::unique_ptr<Squatter> squatter;
        if (squat == QLatin1String("template")) {
            squatter = std::make_unique<Squatter>(m_fake->apiPort());
        } else if (squat == QLatin1String("last")) {
            // A first core is started to learn its port and then stopped to free it, so that the
            // squatter can take it over.
            QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
            const quint16 last = runner.controlPort();
            QCoro::waitFor(runner.stopCore());
            squatter = std::make_unique<Squatter>(last);
        } else {
            // The squatter listens first, so its port is already taken when the picker hands it to
            // the runner. The lambda copies the number and does not depend on the squatter.
            squatter = std::make_unique<Squatter>();
            const quint16 taken = squatter->port();
            runner.setControlPortPicker([taken] { return taken; });
            if (squat == QLatin1String("chosen-noapi"))
                qputenv("TAVRO_FAKE_NO_API", "1");
        }
        // Without this check a squatter that failed to listen would have an empty request list
        // too, and the test would prove nothing.
        QVERIFY(squatter->listening());
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
        // Looked at straight after the start and again after the switch and the stop, since those
        // calls go to the control API as well.
        QVERIFY(squatter->requests.isEmpty());
        if (code.isEmpty()) {
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(r.message, QStringLiteral("core ready (sing-box sing-box 1.12.8)"));
            QVERIFY(runner.controlPort() != squatter->port());
            // The written configuration must name the port the runner chose, not the one from the
            // template, or the core would listen where the runner does not ask.
            QVERIFY(test::TestEnv::readFile(sidecar(QStringLiteral("run_config.json")))
                        .contains("\"external_controller\":\"127.0.0.1:" + QByteArray::number(runner.controlPort()) + '"'));
            QVERIFY(QCoro::waitFor(runner.clash()->switchSelector(QStringLiteral("to-proxy"))));
            QCoro::waitFor(runner.stopCore());
        } else {
            QVERIFY(!r.ok);
            QCOMPARE(r.code.value_or(QString()), code);
        }
        QVERIFY(squatter->requests.isEmpty());
        verifyNothingLeft(runner);
    }

    // Starts and stops take turns in the order they were asked for: a start asked while a stop
    // still ends a slow-exiting core gets a new core, and a stop asked during a start ends that
    // core once it is up; neither leaves the other's core, secret or run configuration half-cleared.
    void operationsTakeTurns_data() {
        QTest::addColumn<QString>("order");
        QTest::newRow("start while a stop ends the old core") << "stop-start";
        QTest::newRow("stop while a start is under way") << "start-stop";
    }
    void operationsTakeTurns() {
        QFETCH(QString, order);
        SingboxRunner runner(m_timing);
        if (order == QLatin1String("stop-start")) {
            QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
            const qint64 oldPid = runner.process()->processId();
            const QString secret = FakeCoreControl::secretOf(sidecar(QStringLiteral("run_config.json")));
            // The core will take up to three seconds to exit, which keeps the stop under way long
            // enough for the next start to be asked during it.
            QVERIFY(QCoro::waitFor(FakeCoreControl::control(runner.clash()->baseUrl(), secret, {{"slow_exit_ms", 3000}})));
            // The task begins running at the call. The short wait after it lets the stop get under
            // way before the start is asked for; it is awaited further down.
            auto stop = runner.stopCore();
            settle(20);
            const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile()));
            QCoro::waitFor(std::move(stop));
            QVERIFY2(r.ok, qPrintable(r.message));
            QCOMPARE(r.message, QStringLiteral("core ready (sing-box sing-box 1.12.8)"));
            QVERIFY(runner.holdsCore());
            QVERIFY(runner.process()->processId() != oldPid);
            // Checked after both operations are done: a stop that finished its clearing late would
            // have hit the new core, its handle or its secret.
            QCOMPARE(runner.process()->state(), QProcess::Running);
            QVERIFY(QCoro::waitFor(runner.clash()->getVersion()));
            QVERIFY(FakeCoreControl::secretOf(sidecar(QStringLiteral("run_config.json"))) != secret);
            QCOMPARE(m_fake->commands().runningCores(), 1);
            QCoro::waitFor(runner.stopCore());
        } else {
            qputenv("TAVRO_FAKE_START_DELAY_MS", "300");
            auto start = runner.ensureCoreStarted(profile());
            // About 100 ms into a start of at least 300 ms, so the stop is asked for while
            // isStarting() still holds.
            settle(100);
            QVERIFY(runner.isStarting());
            auto stop = runner.stopCore();
            // The start is not cut short by the waiting stop: its caller gets a successful result,
            // and the stop then ends that core.
            const CoreStartResult r = QCoro::waitFor(std::move(start));
            QVERIFY2(r.ok, qPrintable(r.message));
            QCoro::waitFor(std::move(stop));
        }
        verifyNothingLeft(runner);
    }

    // With no core held, stopCore still looks once for a core process and waits its settle time.
    // It finds none, so it kills nothing.
    void stopCoreWithNothingHeld() {
        SingboxRunner runner(m_timing);
        QElapsedTimer elapsed;
        elapsed.start();
        QCoro::waitFor(runner.stopCore());
        QVERIFY(elapsed.elapsed() >= m_timing.stopSettleMs);
        QCOMPARE(m_fake->commands().existsChecks, 1);
        QCOMPARE(m_fake->commands().kills, 0);
        verifyNothingLeft(runner);
    }

    // Every bad input ends in the result its step names, with the core stopped and no run configuration.
    void badInput_data() {
        // messageStart is the fixed text of the step that fails; messagePart is a detail from the
        // cause that has to appear somewhere in the message.
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("messageStart");
        QTest::addColumn<QString>("messagePart");
        QTest::newRow("template not JSON after filling") << "template" << "CONFIG_INVALID" << "配置生成异常：" << "parse error";
        QTest::newRow("profile without keys") << "keys" << "CONFIG_INVALID"
                                              << "配置生成异常：Bad state: profile 缺少握手键：flow、reality.publicKey、reality.shortId" << "";
        QTest::newRow("missing core") << "asset" << "ASSET_MISSING" << "未找到代理核心" << "";
        QTest::newRow("unwritable sidecar dir") << "sidecar" << "ASSET_MISSING" << "sidecar 资源释放失败：" << "sidecar";
        QTest::newRow("not an executable") << "exec" << "CORE_EXIT" << "sing-box 启动失败：" << "";
        QTest::newRow("core refuses the config") << "utls" << "CORE_EXIT"
                                                 << "sing-box 启动后立即退出（多为权限/config 问题）。内核日志尾："
                                                 << "uTLS is required by reality client";
        QTest::newRow("core exits while waited for") << "dies" << "CORE_EXIT"
                                                     << "sing-box 启动后立即退出（多为权限/config 问题）。内核日志尾："
                                                     << "tun device closed unexpectedly";
        QTest::newRow("core hangs") << "mute" << "CLASH_TIMEOUT" << "clash-api 30s 未就绪（TUN 未起来？）。" << "";
        QTest::newRow("core answers garbage") << "garbage" << "CLASH_TIMEOUT" << "clash-api 30s 未就绪（TUN 未起来？）。" << "";
    }
    void badInput() {
        QFETCH(QString, fault);
        QFETCH(QString, code);
        QFETCH(QString, messageStart);
        QFETCH(QString, messagePart);
        const QString assetSidecar = m_fake->assetsDir() + QStringLiteral("/sidecar/");
        const QString tplPath = assetSidecar + QStringLiteral("V1_singbox_single_core.json");
        // The check for the text to replace keeps the test honest: if the template's wording or
        // spacing changed, the replacement would do nothing and the fault would not be set up. A
        // failure here leaves the lambda, not the test.
        auto rewriteTemplate = [&](const QByteArray &from, const QByteArray &to) {
            QByteArray tpl = test::TestEnv::readFile(tplPath);
            QVERIFY(tpl.contains(from));
            tpl.replace(from, to);
            QFile f(tplPath);
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            f.write(tpl);
        };
        json patch = json::object();
        if (fault == QLatin1String("template")) {
            rewriteTemplate("\"__SERVER__\"", "__SERVER__");
        } else if (fault == QLatin1String("keys")) {
            // Both nulls remove their keys. Taking out reality removes two required values at
            // once, which is why the expected message lists three missing keys.
            patch = {{"flow", nullptr}, {"reality", nullptr}};
        } else if (fault == QLatin1String("asset")) {
            QFile::remove(assetSidecar + QStringLiteral("sing-box"));
        } else if (fault == QLatin1String("sidecar")) {
            // The parent directory has to exist, or the file that blocks the sidecar path could
            // not be created.
            QDir().mkpath(m_env->supportDir());
            QFile blocker(sidecar());
            QVERIFY(blocker.open(QIODevice::WriteOnly)); // a file where the directory should be
        } else if (fault == QLatin1String("exec")) {
            // Damages the shipped asset and not the extracted copy, which the runner would replace
            // because its content differs.
            QFile f(assetSidecar + QStringLiteral("sing-box"));
            QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
            // The literal is split because E is a hex digit: written as one string, the escape
            // would run on into the letter.
            f.write("\x7f" "ELF but not really");
        } else if (fault == QLatin1String("utls")) {
            // The match covers the line break and the indentation, so it follows the template's
            // exact layout. The profile still asks for reality, which the core refuses without
            // uTLS.
            rewriteTemplate("\"utls\": {\n          \"enabled\": true", "\"utls\": {\n          \"enabled\": false");
        } else if (fault == QLatin1String("dies")) {
            // Ready after 5000 ms but dead after 150 ms, so the exit falls into the time the
            // runner spends polling. It has to be reported as CORE_EXIT, not as a timeout.
            qputenv("TAVRO_FAKE_START_DELAY_MS", "5000");
            qputenv("TAVRO_FAKE_DIE_AFTER_MS", "150");
        } else if (fault == QLatin1String("mute")) {
            qputenv("TAVRO_FAKE_API_MUTE", "1");
            m_timing.clash = {60, 100}; // each of the 33 polls waits out the time limit
        } else if (fault == QLatin1String("garbage")) {
            qputenv("TAVRO_FAKE_API_GARBAGE", "1");
        }
        SingboxRunner runner(m_timing);
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile(patch)));
        QVERIFY(!r.ok);
        QCOMPARE(r.code.value_or(QString()), code);
        QVERIFY2(r.message.startsWith(messageStart), qPrintable(r.message));
        QVERIFY2(r.message.contains(messagePart), qPrintable(r.message));
        // After a failure the starting state has to be cleared as well, or the next caller would
        // wait for a start that has ended.
        QVERIFY(!runner.isStarting());
        verifyNothingLeft(runner);
        QCOMPARE(m_fake->commands().adapterCleanups, 0);
    }

    // The core's log files are the user's alone, emptied at each start and rotated at their size,
    // so a chatty core cannot fill the disk.
    void coreLogsPrivateAndBounded() {
        // The limit is 65536 bytes, and the log with its three older files holds at most 262144.
        // The 400000 bytes the core prints exceed that, so the rotation also has to drop old
        // output.
        m_timing.coreLogRotateBytes = 64 * 1024;
        qputenv("TAVRO_FAKE_SPEW_BYTES", "400000");
        SingboxRunner runner(m_timing);
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
        const QString err = sidecar(QStringLiteral("singbox_stderr.log"));
        // The core keeps printing after it is ready, so the third rotated file may appear only
        // some time after the start has returned.
        QTRY_VERIFY(QFile::exists(err + QStringLiteral(".3")));
        for (const QString &name : {QStringLiteral("singbox_stdout.log"), QStringLiteral("singbox_stderr.log")}) {
            const auto perms = QFile::permissions(sidecar(name));
            QVERIFY2(!(perms & (QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther | QFileDevice::WriteOther)),
                     qPrintable(name));
        }
        // The limit applies to the current log and to each rotated file. Together with the missing
        // .4 this bounds the total.
        for (const QString &file : {err, err + QStringLiteral(".1"), err + QStringLiteral(".2"), err + QStringLiteral(".3")})
            QVERIFY2(QFileInfo(file).size() <= m_timing.coreLogRotateBytes, qPrintable(file));
        QVERIFY(!QFile::exists(err + QStringLiteral(".4")));
        QCoro::waitFor(runner.stopCore());

        // The second core must print nothing of this kind, so any "spew" still in the log would be
        // left over from the first run. The rotated files have to be gone too.
        qunsetenv("TAVRO_FAKE_SPEW_BYTES");
        QVERIFY(QCoro::waitFor(runner.ensureCoreStarted(profile())).ok);
        QVERIFY(!test::TestEnv::readFile(err).contains("spew"));
        QVERIFY(!QFile::exists(err + QStringLiteral(".1")));
        QCoro::waitFor(runner.stopCore());
    }

    // A quote in a profile value reaches the core as that exact text, not as JSON of its own.
    void quoteInProfileValueStaysText() {
        SingboxRunner runner(m_timing);
        // Pasted in unescaped, this value would close the server string early and add a
        // server_port of its own. The test expects the whole text back as the server and the port
        // still at the profile's 443.
        const QString server = QStringLiteral(R"(evil.example","server_port":"x)");
        const CoreStartResult r = QCoro::waitFor(runner.ensureCoreStarted(profile({{"server", server.toStdString()}})));
        QVERIFY2(r.ok, qPrintable(r.message));
        const QByteArray written = test::TestEnv::readFile(sidecar(QStringLiteral("run_config.json")));
        const auto config = json::parse(written.toStdString());
        // The outbound is found by its tag, so its place in the list does not matter.
        for (const auto &o : config["outbounds"])
            if (o.value("tag", "") == "to-proxy") {
                QCOMPARE(QString::fromStdString(o["server"].get<std::string>()), server);
                QCOMPARE(o["server_port"], 443);
            }
        QCoro::waitFor(runner.stopCore());
        verifyNothingLeft(runner);
    }
};

// Creates a QCoreApplication, which the event loop, the child processes and the network calls
// need, without asking for a display.
QTEST_GUILESS_MAIN(TestSingboxRunner)
#include "test_singbox_runner.moc"
