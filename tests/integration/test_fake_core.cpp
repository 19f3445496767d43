// The fake core itself, started directly with a configuration made from the product template: it
// must refuse what sing-box refuses, answer the control API with sing-box's statuses and shapes,
// and simulate the tunnel's exit according to the selector. The connection tests rely on this.
#include "fake_core_control.h"
#include "model/profile.h"
#include "service/tunnel/run_config.h"
#include "support/test_env.h"
#include <QCoro/QCoroNetworkReply>
#include <QCoro/QCoroTimer>
#include <QDir>
#include <QNetworkAccessManager>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QProcess>
#include <QtTest>

using namespace tavro;
using test::FakeCoreControl;
using json = nlohmann::json;
using ojson = nlohmann::ordered_json;

namespace {
// Status 0 is a result the tests rely on: it is how they see that the API is not up or that the
// selector blocks the exit.
struct Answer {
    int status = 0; // 0: no answer
    QByteArray body;
};

// The parameters are taken by value because a coroutine may outlive the caller's temporaries; the
// copies stay in its frame. The default secret is the one productConfig() renders into the
// configuration.
QCoro::Task<Answer> call(QString url, QByteArray verb = "GET", QByteArray body = {}, QString secret = QStringLiteral("k3y"),
                         int timeoutMs = 2000) {
    QNetworkAccessManager http;
    // A proxy configured on the machine must not get hold of requests meant for loopback ports.
    http.setProxy(QNetworkProxy::NoProxy);
    QNetworkRequest req{QUrl(url)};
    // An empty secret leaves the header out altogether, which differs from sending a wrong one.
    if (!secret.isEmpty())
        req.setRawHeader("Authorization", "Bearer " + secret.toUtf8());
    // Ends the wait for a server that accepts the connection and then says nothing; the result is
    // then status 0 instead of a test that hangs.
    req.setTransferTimeout(timeoutMs);
    // Declared after the manager, so the reply is destroyed first. sendCustomRequest takes any
    // verb, which lets one helper serve GET, PUT and DELETE.
    std::unique_ptr<QNetworkReply> reply(http.sendCustomRequest(req, verb, body));
    auto awaitable = qCoro(reply.get());
    co_await awaitable.waitForFinished();
    // The attribute is invalid when no response head arrived, for example on a refused connection,
    // and that becomes 0.
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    co_return Answer{status.isValid() ? status.toInt() : 0, reply->readAll()};
}

ConnectionProfile profile() {
    // A fixed profile to fill the template with. It uses REALITY with a client fingerprint, so the
    // rendered outbound has the TLS parts that the refusal rows break.
    return ConnectionProfile::fromJson(json{{"server", "203.0.113.7"},
                                            {"port", 443},
                                            {"uuid", "0f4c3e4a-5b8d-4c21-9f2e-6a1d7b3c9e10"},
                                            {"flow", "xtls-rprx-vision"},
                                            {"servername", "www.microsoft.com"},
                                            {"reality", {{"publicKey", "pk"}, {"shortId", "ab"}}},
                                            {"clientFingerprint", "chrome"}});
}
} // namespace

class TestFakeCore : public QObject {
    Q_OBJECT

    std::unique_ptr<test::TestEnv> m_env;
    // The API port reaches the core through the configuration, the exit port through the
    // environment.
    quint16 m_apiPort = 0, m_exitPort = 0;
    // m_dir is the core's working directory and holds its configuration; the journal lies outside
    // it.
    QString m_dir, m_journal;
    // The process inherits this program's environment when it starts, so TAVRO_FAKE_* variables
    // must be set before start() is called.
    std::unique_ptr<QProcess> m_core;

    QString api(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_apiPort).arg(path); }
    QString exit(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(m_exitPort).arg(path); }

    ojson productConfig() const {
        QFile f(FakeCoreControl::templatePath());
        f.open(QIODevice::ReadOnly);
        // Rendering the real template means that a product change the fake refuses shows up here
        // as a failed start.
        ojson c = runconfig::render(QString::fromUtf8(f.readAll()), QStringLiteral("k3y"), profile());
        // The one deviation from the product configuration: a free port for this test instead of
        // the template's own controller address.
        c["experimental"]["clash_api"]["external_controller"] = QStringLiteral("127.0.0.1:%1").arg(m_apiPort).toStdString();
        return c;
    }

    // Starts the fake like the runner does; true once its API answers (or, with waitForApi false, at once).
    bool start(const ojson &config, bool waitForApi = true) {
        const QString path = QDir(m_dir).filePath(QStringLiteral("run_config.json"));
        QFile f(path);
        f.open(QIODevice::WriteOnly | QIODevice::Truncate);
        f.write(QByteArray::fromStdString(config.dump()));
        // Closing flushes the file, so the core finds the complete configuration when it starts.
        f.close();
        // Replaces the previous process object. A test that starts several cores has to wait for
        // the old one to exit first, because both ports are used again.
        m_core = std::make_unique<QProcess>();
        m_core->setWorkingDirectory(m_dir);
        m_core->start(FakeCoreControl::binaryPath(), {QStringLiteral("run"), QStringLiteral("-c"), path});
        if (!m_core->waitForStarted(5000))
            return false;
        // Up to 100 tries with 30 ms between them, so a core whose port refuses connections is
        // given at least 3 seconds to come up.
        for (int i = 0; waitForApi && i < 100; ++i) {
            if (QCoro::waitFor(call(api(QStringLiteral("/version")))).status == 200)
                return true;
            QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(30)));
        }
        // Without waiting the loop body is skipped and this gives true; after 100 failed tries it
        // gives false.
        return !waitForApi;
    }

    QByteArray exitIpLine() {
        const QByteArray trace = QCoro::waitFor(call(exit(QStringLiteral("/cdn-cgi/trace")))).body;
        for (const QByteArray &line : trace.split('\n'))
            if (line.startsWith("ip="))
                return line.mid(3);
        return "<none>";
    }
    double downloaded() {
        // Needs a running core: an empty body makes the parser throw, and the test fails there.
        const auto j = json::parse(QCoro::waitFor(call(api(QStringLiteral("/connections")))).body.toStdString());
        return j.at("downloadTotal").get<double>();
    }
    int select(const char *name) {
        // The name is pasted into the JSON as it is, so it must not need escaping. The caller
        // compares the status: 204 for a member of the selector, 400 for any other name it tries.
        return QCoro::waitFor(call(api(QStringLiteral("/proxies/tavro-switch")), "PUT",
                                   QByteArray(R"({"name":")") + name + "\"}"))
            .status;
    }

private slots:
    void init() {
        // Runs before each test and each data row, so every core gets its own directory, journal
        // and ports.
        m_env = std::make_unique<test::TestEnv>();
        m_dir = m_env->root() + QStringLiteral("/sidecar");
        QDir().mkpath(m_dir);
        m_journal = m_env->root() + QStringLiteral("/journal.jsonl");
        m_apiPort = FakeCoreControl::freePort();
        m_exitPort = FakeCoreControl::freePort();
        qputenv("TAVRO_FAKE_EXIT_PORT", QByteArray::number(m_exitPort));
        qputenv("TAVRO_FAKE_JOURNAL", m_journal.toUtf8());
    }
    void cleanup() {
        if (m_core) {
            // A test that failed halfway leaves its core running. It has to be gone before the
            // next test, and before its directory is given up below.
            m_core->kill();
            m_core->waitForFinished(3000);
            m_core.reset();
        }
        // These are process-wide, so a value set by one test would otherwise reach the cores of
        // later tests.
        for (const char *v : {"TAVRO_FAKE_EXIT_PORT", "TAVRO_FAKE_JOURNAL", "TAVRO_FAKE_EXIT_IP", "TAVRO_FAKE_BLOCK",
                              "TAVRO_FAKE_DIRECT_IP"})
            qunsetenv(v);
        m_env.reset();
    }

    void refusesWhatSingBoxRefuses_data() {
        QTest::addColumn<QString>("mutation");
        QTest::addColumn<QString>("fatal");
        // Each row spoils one thing in a configuration that is otherwise accepted, so the message
        // can be put down to that one change.
        QTest::newRow("no inbound") << "inbounds" << "missing tun inbound";
        QTest::newRow("no outbounds") << "outbounds" << "missing outbounds";
        QTest::newRow("unknown selector member") << "member" << "outbound not found: ghost";
        QTest::newRow("default not a member") << "default" << "default outbound not found: to-proxy-2";
        QTest::newRow("REALITY without uTLS") << "utls" << "uTLS is required by reality client";
        QTest::newRow("server_port a string") << "port" << "server_port: json: cannot unmarshal string into Go value of type uint16";
    }
    void refusesWhatSingBoxRefuses() {
        QFETCH(QString, mutation);
        QFETCH(QString, fatal);
        ojson c = productConfig();
        auto &outbounds = c["outbounds"];
        // Returns a reference into c, so an edit through it changes the configuration that is
        // started. Erasing a key can invalidate such references, and the two erasing branches use
        // none afterwards.
        auto tagged = [&](const char *tag) -> ojson & {
            for (auto &o : outbounds)
                if (o["tag"] == tag)
                    return o;
            return outbounds[0];
        };
        if (mutation == QLatin1String("inbounds"))
            c.erase("inbounds");
        else if (mutation == QLatin1String("outbounds"))
            c.erase("outbounds");
        else if (mutation == QLatin1String("member"))
            tagged("tavro-switch")["outbounds"].push_back("ghost");
        else if (mutation == QLatin1String("default"))
            tagged("tavro-switch")["default"] = "to-proxy-2";
        else if (mutation == QLatin1String("utls"))
            tagged("to-proxy")["tls"]["utls"]["enabled"] = false;
        else if (mutation == QLatin1String("port"))
            tagged("to-proxy")["server_port"] = "443";
        // The API is not expected to come up, so start() returns at once and the exit is awaited
        // instead.
        QVERIFY(start(c, false));
        QVERIFY(m_core->waitForFinished(5000));
        QCOMPARE(m_core->exitCode(), 1);
        const QString err = QString::fromUtf8(m_core->readAllStandardError());
        QVERIFY2(err.startsWith(QStringLiteral("FATAL[")) && err.contains(fatal), qPrintable(err));
        // Status 0 shows that nothing is left listening on the control port after the refusal.
        QCOMPARE(QCoro::waitFor(call(api(QStringLiteral("/version")))).status, 0);
    }

    void controlApiAnswersLikeSingBox() {
        QVERIFY(start(productConfig()));
        const Answer version = QCoro::waitFor(call(api(QStringLiteral("/version"))));
        QCOMPARE(version.status, 200);
        QVERIFY(QString::fromStdString(json::parse(version.body.toStdString()).at("version").get<std::string>())
                    .startsWith(QStringLiteral("sing-box 1.12.")));
        // A wrong secret has to be answered with 401 and a message, not with a dropped connection.
        const Answer denied = QCoro::waitFor(call(api(QStringLiteral("/version")), "GET", {}, QStringLiteral("wrong")));
        QCOMPARE(denied.status, 401);
        QCOMPARE(json::parse(denied.body.toStdString()), json({{"message", "Unauthorized"}}));

        QCOMPARE(select("to-proxy"), 204);
        // The selector exists but has no such member. The refusal leaves to-proxy selected, which
        // the counter check below builds on.
        QCOMPARE(select("elsewhere"), 400);
        // An unknown proxy gives 404. The next two give 400: "direct" exists but is not a
        // selector, and the last body is not JSON.
        QCOMPARE(QCoro::waitFor(call(api(QStringLiteral("/proxies/nope")), "PUT", R"({"name":"direct"})")).status, 404);
        QCOMPARE(QCoro::waitFor(call(api(QStringLiteral("/proxies/direct")), "PUT", R"({"name":"direct"})")).status, 400);
        QCOMPARE(QCoro::waitFor(call(api(QStringLiteral("/proxies/tavro-switch")), "PUT", "name=direct")).status, 400);
        QCOMPARE(QCoro::waitFor(call(api(QStringLiteral("/connections")), "DELETE")).status, 204);

        // Counters grow only while traffic goes through the exit.
        const double a = downloaded();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100)));
        const double b = downloaded();
        QVERIFY(b > a);
        QCOMPARE(select("block"), 204);
        const double c = downloaded();
        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(100)));
        // An exact comparison is right here: with the exit blocked the total must not move at all
        // within the 100 ms.
        QCOMPARE(downloaded(), c);

        // "direct" is the selection the core starts with, recorded before any request. The refused
        // selections above leave no entry.
        QCOMPARE(FakeCoreControl::selections(m_journal),
                 QStringList({QStringLiteral("direct"), QStringLiteral("to-proxy"), QStringLiteral("block")}));
        for (const auto &e : FakeCoreControl::readJournal(m_journal)) {
            QVERIFY(e.ms > 0 && !e.time.isEmpty());
            // The process id ties each entry to the core that wrote it.
            QCOMPARE(e.pid, m_core->processId());
        }
        // A requested stop ends with code 0 and a "stop" entry, unlike the simulated crash in
        // controlEndpointChangesTheRunningCore, which gives code 1 and "exit".
        m_core->terminate();
        QVERIFY(m_core->waitForFinished(3000));
        QCOMPARE(m_core->exitCode(), 0);
        QCOMPARE(FakeCoreControl::readJournal(m_journal).last().event, QStringLiteral("stop"));
    }

    void exitFollowsTheSelector() {
        qputenv("TAVRO_FAKE_EXIT_IP", "198.51.100.23");
        QVERIFY(start(productConfig()));
        // No selection has been made yet, so traffic goes direct and the configured exit address
        // must not show.
        QCOMPARE(exitIpLine(), QByteArray("127.0.0.1"));
        QCOMPARE(select("to-proxy"), 204);
        QCOMPARE(exitIpLine(), QByteArray("198.51.100.23"));
        QCOMPARE(QCoro::waitFor(call(exit(QStringLiteral("/?format=json")))).body, QByteArray(R"({"ip":"198.51.100.23"})"));
        QCOMPARE(select("block"), 204);
        // Blocked traffic gets no HTTP answer at all, not an error status.
        QCOMPARE(QCoro::waitFor(call(exit(QStringLiteral("/?format=json")))).status, 0);
        // The bound exit port is recorded beside the configuration.
        QCOMPARE(test::TestEnv::readFile(m_dir + QStringLiteral("/fake_core_exit_port")).toInt(), m_exitPort);
    }

    void controlEndpointChangesTheRunningCore() {
        QVERIFY(start(productConfig()));
        const QString base = api(QString());
        // The control endpoint asks for the same secret as the rest of the API and must refuse
        // before it changes anything.
        QVERIFY(!QCoro::waitFor(FakeCoreControl::control(base, QStringLiteral("wrong"), {{"exit_ip", "10.8.0.2"}})));
        QCOMPARE(select("to-proxy"), 204);
        QVERIFY(QCoro::waitFor(FakeCoreControl::control(base, QStringLiteral("k3y"), {{"exit_ip", "10.8.0.2"}})));
        QCOMPARE(exitIpLine(), QByteArray("10.8.0.2"));
        // A null address means an exit that answers without telling an address: the trace loses
        // its ip line and the JSON form is an empty object.
        QVERIFY(QCoro::waitFor(FakeCoreControl::control(base, QStringLiteral("k3y"), {{"exit_ip", nullptr}})));
        QCOMPARE(exitIpLine(), QByteArray("<none>"));
        QCOMPARE(QCoro::waitFor(call(exit(QStringLiteral("/?format=json")))).body, QByteArray("{}"));

        QCoro::waitFor(QCoro::sleepFor(std::chrono::milliseconds(50)));
        QVERIFY(downloaded() > 0);
        QVERIFY(QCoro::waitFor(FakeCoreControl::control(base, QStringLiteral("k3y"), {{"reset_counters", true}})));
        // Not compared with zero, because the counter goes on growing between the reset and this
        // read. The limit is 150000 × 0.04 = 6000.
        QVERIFY(downloaded() < 150000 * 0.04);

        const auto state = QCoro::waitFor(FakeCoreControl::state(base, QStringLiteral("k3y")));
        // The state has to be present before it is dereferenced in the next line.
        QVERIFY(state);
        QCOMPARE(state->at("selected"), "to-proxy");

        // The core goes down 50 ms later, so the control call itself must still be answered.
        QVERIFY(QCoro::waitFor(FakeCoreControl::control(base, QStringLiteral("k3y"), {{"die_after_ms", 50}})));
        QVERIFY(m_core->waitForFinished(3000));
        QCOMPARE(m_core->exitCode(), 1);
        QCOMPARE(FakeCoreControl::readJournal(m_journal).last().event, QStringLiteral("exit"));
    }

    // One exit address per start: the first core has none, the next one a public address.
    void exitAddressPerStart() {
        qputenv("TAVRO_FAKE_EXIT_IP", "none,45.77.10.20");
        for (const QByteArray expected : {QByteArray("<none>"), QByteArray("45.77.10.20"), QByteArray("45.77.10.20")}) {
            QVERIFY(start(productConfig()));
            QCOMPARE(select("to-proxy"), 204);
            QCOMPARE(exitIpLine(), expected);
            m_core->terminate();
            // The next core binds the same two ports, so this one must have exited before the loop
            // goes round.
            QVERIFY(m_core->waitForFinished(3000));
        }
    }
};

// A core application without a GUI is enough for the event loop, the network calls and QProcess.
QTEST_GUILESS_MAIN(TestFakeCore)
#include "test_fake_core.moc"
