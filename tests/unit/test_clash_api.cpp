// The control API client against a scripted loopback server: what each call sends, how it reads
// each answer, and that every failure is a neutral answer.
#include "service/tunnel/clash_api.h"
#include "service/tunnel/control_http.h"
#include "support/test_env.h"
#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tavro;

namespace {
// Answers every request with one scripted response; or accepts and stays silent.
class ScriptedServer : public QObject {
public:
    int status = 200;
    QByteArray contentType = "application/json";
    QByteArray body;
    bool silent = false;
    bool keepOpen = false; // answer without "Connection: close" and keep the connection

    QByteArray lastRequest; // request line, headers and body as received
    int requests = 0;
    int connections = 0;

    ScriptedServer() {
        m_server.listen(QHostAddress::LocalHost, 0);
        connect(&m_server, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = m_server.nextPendingConnection()) {
                ++connections;
                m_open.append(s);
                connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
                connect(s, &QTcpSocket::readyRead, s, [this, s] { onData(s); });
            }
        });
    }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_server.serverPort()); }
    // As a core does with connections idle too long.
    void closeConnections() {
        for (const QPointer<QTcpSocket> &s : std::as_const(m_open))
            if (s)
                s->disconnectFromHost();
    }

private:
    void onData(QTcpSocket *s) {
        QByteArray &buf = m_buffers[s];
        buf += s->readAll();
        const int end = buf.indexOf("\r\n\r\n");
        if (end < 0)
            return;
        const int lenAt = buf.toLower().indexOf("content-length:");
        const int length = lenAt < 0 ? 0 : buf.mid(lenAt + 15, buf.indexOf("\r\n", lenAt) - lenAt - 15).trimmed().toInt();
        if (buf.size() < end + 4 + length)
            return;
        lastRequest = buf;
        ++requests;
        m_buffers.remove(s);
        if (silent)
            return;
        QByteArray answer = "HTTP/1.1 " + QByteArray::number(status) + " X\r\n";
        if (!contentType.isEmpty())
            answer += "Content-Type: " + contentType + "\r\n";
        answer += "Content-Length: " + QByteArray::number(status == 204 ? 0 : body.size()) + "\r\n";
        answer += keepOpen ? "\r\n" : "Connection: close\r\n\r\n";
        s->write(answer + (status == 204 ? QByteArray() : body));
        if (!keepOpen)
            s->disconnectFromHost();
    }
    QTcpServer m_server;
    QList<QPointer<QTcpSocket>> m_open;
    QHash<QTcpSocket *, QByteArray> m_buffers;
};

const ClashApi::Timing kFast{300, 500};
} // namespace

class TestClashApi : public QObject {
    Q_OBJECT
private slots:
    void getVersion_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "<none>" for no version
        QTest::newRow("text") << 200 << QByteArray("application/json; charset=utf-8")
                              << QByteArray(R"({"version":"sing-box 1.12.8","premium":true})") << QStringLiteral("sing-box 1.12.8");
        QTest::newRow("number") << 200 << QByteArray("application/json") << QByteArray(R"({"version":112})") << QStringLiteral("112");
        QTest::newRow("missing") << 200 << QByteArray("application/json") << QByteArray(R"({"meta":true})") << QStringLiteral("<none>");
        QTest::newRow("null") << 200 << QByteArray("application/json") << QByteArray(R"({"version":null})") << QStringLiteral("<none>");
        QTest::newRow("array") << 200 << QByteArray("application/json") << QByteArray(R"(["v"])") << QStringLiteral("<none>");
        QTest::newRow("html") << 200 << QByteArray("text/html") << QByteArray("<html>version</html>") << QStringLiteral("<none>");
        QTest::newRow("malformed json") << 200 << QByteArray("application/json") << QByteArray(R"({"version":)") << QStringLiteral("<none>");
        QTest::newRow("204") << 204 << QByteArray() << QByteArray() << QStringLiteral("<none>");
        QTest::newRow("401") << 401 << QByteArray("application/json") << QByteArray(R"({"message":"Unauthorized"})") << QStringLiteral("<none>");
    }
    void getVersion() {
        QFETCH(int, status);
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        ScriptedServer server;
        server.status = status;
        server.contentType = type;
        server.body = body;
        ClashApi api(QStringLiteral("c0ffee"), kFast, server.url());
        const auto v = QCoro::waitFor(api.getVersion());
        QCOMPARE(v.value_or(QStringLiteral("<none>")), expected);
        QVERIFY(server.lastRequest.startsWith("GET /version HTTP/1.1\r\n"));
        QVERIFY(server.lastRequest.contains("Authorization: Bearer c0ffee\r\n"));
    }

    void switchSelector_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<bool>("expected");
        QTest::newRow("204") << 204 << true;
        QTest::newRow("200") << 200 << true;
        QTest::newRow("299") << 299 << true;
        QTest::newRow("400") << 400 << false;
        QTest::newRow("404") << 404 << false;
        QTest::newRow("500") << 500 << false;
    }
    void switchSelector() {
        QFETCH(int, status);
        QFETCH(bool, expected);
        ScriptedServer server;
        server.status = status;
        server.body = R"({"message":"x"})";
        ClashApi api(QStringLiteral("s"), kFast, server.url());
        QCOMPARE(QCoro::waitFor(api.switchSelector(QStringLiteral("block"))), expected);
        QVERIFY(server.lastRequest.startsWith("PUT /proxies/tavro-switch HTTP/1.1\r\n"));
        QVERIFY(server.lastRequest.contains("Content-Type: application/json\r\n"));
        QVERIFY(server.lastRequest.endsWith("\r\n\r\n{\"name\":\"block\"}"));
    }

    void closeAllConnections() {
        ScriptedServer server;
        server.status = 204;
        ClashApi api(QStringLiteral("s"), kFast, server.url());
        QVERIFY(QCoro::waitFor(api.closeAllConnections()));
        QVERIFY(server.lastRequest.startsWith("DELETE /connections HTTP/1.1\r\n"));
        server.status = 500;
        QVERIFY(!QCoro::waitFor(api.closeAllConnections()));
    }

    void snapshot_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("present");
        QTest::addColumn<double>("up");
        QTest::addColumn<double>("down");
        QTest::newRow("integers") << 200 << QByteArray(R"({"uploadTotal":1024,"downloadTotal":4096,"connections":[]})") << true << 1024.0 << 4096.0;
        QTest::newRow("reals") << 200 << QByteArray(R"({"uploadTotal":1.5,"downloadTotal":2.25})") << true << 1.5 << 2.25;
        QTest::newRow("no upload") << 200 << QByteArray(R"({"downloadTotal":7})") << true << 0.0 << 7.0;
        QTest::newRow("null download") << 200 << QByteArray(R"({"uploadTotal":3,"downloadTotal":null})") << true << 3.0 << 0.0;
        QTest::newRow("download as text") << 200 << QByteArray(R"({"uploadTotal":3,"downloadTotal":"7"})") << false << 0.0 << 0.0;
        QTest::newRow("not an object") << 200 << QByteArray("[1,2]") << false << 0.0 << 0.0;
        // The connection list is skipped, yet a broken one still spoils the answer.
        QTest::newRow("busy list") << 200
            << QByteArray(R"({"connections":[{"id":"a","chains":["x","y"],"metadata":{"host":"h"}}],"uploadTotal":5,"downloadTotal":6,"memory":1})")
            << true << 5.0 << 6.0;
        QTest::newRow("broken list") << 200 << QByteArray(R"({"uploadTotal":5,"downloadTotal":6,"connections":[{"id":]})") << false << 0.0 << 0.0;
        QTest::newRow("total as object") << 200 << QByteArray(R"({"uploadTotal":{"n":5},"downloadTotal":6})") << false << 0.0 << 0.0;
        QTest::newRow("total as list") << 200 << QByteArray(R"({"uploadTotal":[5],"downloadTotal":6})") << false << 0.0 << 0.0;
        QTest::newRow("last of a repeated key") << 200 << QByteArray(R"({"uploadTotal":1,"uploadTotal":2,"downloadTotal":6})") << true << 2.0 << 6.0;
        QTest::newRow("status 201") << 201 << QByteArray(R"({"uploadTotal":3,"downloadTotal":4})") << false << 0.0 << 0.0;
    }
    void snapshot() {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, present);
        QFETCH(double, up);
        QFETCH(double, down);
        ScriptedServer server;
        server.status = status;
        server.body = body;
        ClashApi api(QStringLiteral("s"), kFast, server.url());
        const auto before = std::chrono::steady_clock::now();
        const auto snap = QCoro::waitFor(api.getConnectionsSnapshot());
        QCOMPARE(snap.has_value(), present);
        QVERIFY(server.lastRequest.startsWith("GET /connections HTTP/1.1\r\n"));
        if (!snap)
            return;
        QCOMPARE(snap->uploadTotal, up);
        QCOMPARE(snap->downloadTotal, down);
        QVERIFY(snap->takenAt >= before);
    }

    // A stopped core (refused) and a hung one (accepts, never answers) give neutral answers; the
    // hung one only after the time limits.
    void deadPeersGiveNeutralAnswers() {
        quint16 closedPort;
        {
            QTcpServer probe;
            probe.listen(QHostAddress::LocalHost, 0);
            closedPort = probe.serverPort();
        }
        ClashApi refused(QStringLiteral("s"), kFast, QStringLiteral("http://127.0.0.1:%1").arg(closedPort));
        QVERIFY(!QCoro::waitFor(refused.getVersion()));
        QVERIFY(!QCoro::waitFor(refused.switchSelector(QStringLiteral("direct"))));
        QVERIFY(!QCoro::waitFor(refused.closeAllConnections()));
        QVERIFY(!QCoro::waitFor(refused.getConnectionsSnapshot()));

        ScriptedServer hung;
        hung.silent = true;
        ClashApi api(QStringLiteral("s"), kFast, hung.url());
        QElapsedTimer t;
        t.start();
        QVERIFY(!QCoro::waitFor(api.getVersion()));
        QVERIFY2(t.elapsed() >= kFast.receiveTimeoutMs, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(hung.requests, 1);
    }

    // Dropping the client while a call waits must neither crash nor hang the call.
    void clientDroppedDuringCall() {
        ScriptedServer hung;
        hung.silent = true;
        auto api = std::make_unique<ClashApi>(QStringLiteral("s"), kFast, hung.url());
        auto task = api->getVersion();
        api.reset();
        QVERIFY(!QCoro::waitFor(std::move(task)));
    }

    // Reading answers as the core's HTTP server may frame them.
    void answerReading_data() {
        QTest::addColumn<QByteArray>("received");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<int>("state"); // controlhttp::Read
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("keepAlive");
        using controlhttp::Read;
        const QByteArray ok = "HTTP/1.1 200 OK\r\nContent-Type: application/json\r\n";
        QTest::newRow("length") << ok + "Content-Length: 2\r\n\r\n{}" << false << int(Read::complete) << 200 << QByteArray("{}") << true;
        QTest::newRow("length, more to come") << ok + "Content-Length: 4\r\n\r\n{}" << false << int(Read::incomplete) << 0 << QByteArray() << false;
        QTest::newRow("length, cut by close") << ok + "Content-Length: 4\r\n\r\n{}" << true << int(Read::malformed) << 0 << QByteArray() << false;
        QTest::newRow("chunked") << ok + "Transfer-Encoding: chunked\r\n\r\n2;x=y\r\n{\"\r\na\r\na\":123456}\r\n0\r\n\r\n" << false
                                 << int(Read::complete) << 200 << QByteArray("{\"a\":123456}") << true;
        QTest::newRow("chunked, trailer") << ok + "Transfer-Encoding: chunked\r\n\r\n1\r\nx\r\n0\r\nX-T: 1\r\n\r\n" << false
                                          << int(Read::complete) << 200 << QByteArray("x") << true;
        QTest::newRow("chunked, half a chunk") << ok + "Transfer-Encoding: chunked\r\n\r\n5\r\nab" << false << int(Read::incomplete) << 0 << QByteArray() << false;
        QTest::newRow("chunked, bad size") << ok + "Transfer-Encoding: chunked\r\n\r\nzz\r\nab\r\n" << false << int(Read::malformed) << 0 << QByteArray() << false;
        QTest::newRow("to the close") << QByteArray("HTTP/1.1 200 OK\r\n\r\nabc") << true << int(Read::complete) << 200 << QByteArray("abc") << false;
        QTest::newRow("to the close, open") << QByteArray("HTTP/1.1 200 OK\r\n\r\nabc") << false << int(Read::incomplete) << 0 << QByteArray() << false;
        QTest::newRow("connection close") << ok + "Connection: close\r\nContent-Length: 0\r\n\r\n" << false << int(Read::complete) << 200 << QByteArray() << false;
        QTest::newRow("http/1.0") << QByteArray("HTTP/1.0 200 OK\r\nContent-Length: 1\r\n\r\nx") << false << int(Read::complete) << 200 << QByteArray("x") << false;
        QTest::newRow("204 without length") << QByteArray("HTTP/1.1 204 No Content\r\n\r\n") << false << int(Read::complete) << 204 << QByteArray() << true;
        QTest::newRow("interim answer first") << "HTTP/1.1 100 Continue\r\n\r\n" + ok + "Content-Length: 1\r\n\r\n1" << false << int(Read::complete) << 200 << QByteArray("1") << true;
        QTest::newRow("head cut") << QByteArray("HTTP/1.1 200 OK\r\nContent-") << false << int(Read::incomplete) << 0 << QByteArray() << false;
        QTest::newRow("closed, nothing") << QByteArray() << true << int(Read::malformed) << 0 << QByteArray() << false;
        QTest::newRow("not http") << QByteArray("<html>hello</html>\r\n\r\n") << false << int(Read::malformed) << 0 << QByteArray() << false;
        QTest::newRow("lengths disagree") << ok + "Content-Length: 1\r\nContent-Length: 2\r\n\r\nab" << false << int(Read::malformed) << 0 << QByteArray() << false;
        QTest::newRow("over the limit") << ok + "Content-Length: 99\r\n\r\n" << false << int(Read::malformed) << 0 << QByteArray() << false;
    }
    void answerReading() {
        QFETCH(QByteArray, received);
        QFETCH(bool, closed);
        QFETCH(int, state);
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, keepAlive);
        const auto r = controlhttp::readAnswer(received, closed, 64);
        QCOMPARE(int(r.state), state);
        if (r.state != controlhttp::Read::complete)
            return;
        QCOMPARE(r.answer.status, status);
        QCOMPARE(r.answer.body, body);
        QCOMPARE(r.answer.keepAlive, keepAlive);
        QCOMPARE(r.consumed, received.size());
    }

    // Calls share one kept-open connection; one the core has closed meanwhile is replaced unseen.
    void keptConnections() {
        ScriptedServer server;
        server.keepOpen = true;
        server.body = R"({"version":"1"})";
        ClashApi api(QStringLiteral("s"), kFast, server.url());
        for (int i = 0; i < 3; ++i)
            QCOMPARE(QCoro::waitFor(api.getVersion()), QStringLiteral("1"));
        QCOMPARE(server.connections, 1);
        QCOMPARE(server.requests, 3);

        server.closeConnections(); // the client learns of it only when it writes
        QCOMPARE(QCoro::waitFor(api.getVersion()), QStringLiteral("1"));
        QCOMPARE(server.connections, 2);
        server.closeConnections();
        QTest::qWait(50); // now it has seen the close before the next call
        QCOMPARE(QCoro::waitFor(api.getVersion()), QStringLiteral("1"));
        QCOMPARE(server.connections, 3);
    }

    void baseUrlIsASetting() {
        test::TestEnv env;
        qunsetenv("TAVRO_CLASH_API_URL");
        QCOMPARE(ClashApi(QStringLiteral("s")).baseUrl(), QStringLiteral("http://127.0.0.1:19090"));
        qputenv("TAVRO_CLASH_API_URL", "http://127.0.0.1:29090/");
        QCOMPARE(ClashApi(QStringLiteral("s")).baseUrl(), QStringLiteral("http://127.0.0.1:29090"));
        qunsetenv("TAVRO_CLASH_API_URL");
    }
};

QTEST_GUILESS_MAIN(TestClashApi)
#include "test_clash_api.moc"
