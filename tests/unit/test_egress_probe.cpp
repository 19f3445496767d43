// Readings of the exit-IP answers, the address rules, the traffic arithmetic and the status labels.
#include "service/tunnel/connection_service.h"
#include "service/tunnel/egress_probe.h"
#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

using namespace tavro;

class EgressProbeTest : public QObject {
    Q_OBJECT
private slots:
    void traceBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected"); // "<none>" for no answer
        QTest::newRow("cdn trace") << QByteArray("fl=29f\nh=1.1.1.1\nip=45.77.10.20\nts=1.2\n") << "45.77.10.20";
        QTest::newRow("first match wins") << QByteArray("ip=1.2.3.4\nip=5.6.7.8\n") << "1.2.3.4";
        QTest::newRow("ipv6") << QByteArray("ip=2a01:4f8::2\n") << "2a01:4f8::2";
        QTest::newRow("no ip line") << QByteArray("fl=29f\nts=1\n") << "<none>";
        QTest::newRow("case sensitive key") << QByteArray("IP=1.2.3.4\n") << "<none>";
        QTest::newRow("html") << QByteArray("<html><body>502 Bad Gateway</body></html>") << "<none>";
        QTest::newRow("not utf-8") << QByteArray("ip=1.2.3.4\n\xff\xfe\xfd") << "<none>";
        QTest::newRow("empty") << QByteArray() << "<none>";
    }
    void traceBody() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(egress::parseTraceBody(body).value_or(QStringLiteral("<none>")), expected);
    }

    void echoBody_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("expected");
        QTest::newRow("json") << QByteArray(R"({"ip":"45.77.10.20"})") << "45.77.10.20";
        QTest::newRow("json without ip") << QByteArray("{}") << "<none>";
        QTest::newRow("json null ip") << QByteArray(R"({"ip":null})") << "<none>";
        QTest::newRow("plain text trimmed") << QByteArray("  45.77.10.20\n") << "45.77.10.20";
        QTest::newRow("empty text") << QByteArray("   ") << "";
        QTest::newRow("json list") << QByteArray(R"(["45.77.10.20"])") << "<none>";
        QTest::newRow("html page") << QByteArray("<html>captive portal</html>") << "<none>";
        QTest::newRow("json ip not an address") << QByteArray(R"({"ip":"<b>hi</b>"})") << "<none>";
        QTest::newRow("truncated json") << QByteArray(R"({"ip":"45.7)") << "<none>";
    }
    void echoBody() {
        QFETCH(QByteArray, body);
        QFETCH(QString, expected);
        QCOMPARE(egress::parseEchoBody(body).value_or(QStringLiteral("<none>")), expected);
    }

    void echoRequestAsksForJson() {
        const QUrl url = egress::requestUrl(egress::EndpointKind::echo, QUrl(QStringLiteral("https://echo.example/")));
        QCOMPARE(QUrlQuery(url).queryItemValue(QStringLiteral("format")), QStringLiteral("json"));
        const QUrl trace(QStringLiteral("https://1.1.1.1/cdn-cgi/trace"));
        QCOMPARE(egress::requestUrl(egress::EndpointKind::trace, trace), trace);
    }

    void publicAddress_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<bool>("isPublic");
        QTest::newRow("public") << "45.77.10.20" << true;
        QTest::newRow("zero net counts") << "0.1.2.3" << true;
        QTest::newRow("multicast counts") << "224.0.0.1" << true;
        QTest::newRow("172.15 is public") << "172.15.0.1" << true;
        QTest::newRow("172.32 is public") << "172.32.0.1" << true;
        QTest::newRow("100.63 is public") << "100.63.0.1" << true;
        QTest::newRow("10/8") << "10.8.0.2" << false;
        QTest::newRow("172.16/12 low") << "172.16.0.1" << false;
        QTest::newRow("172.16/12 high") << "172.31.255.255" << false;
        QTest::newRow("192.168/16") << "192.168.1.7" << false;
        QTest::newRow("loopback") << "127.0.0.1" << false;
        QTest::newRow("link-local") << "169.254.3.4" << false;
        QTest::newRow("cgnat low") << "100.64.0.1" << false;
        QTest::newRow("cgnat high") << "100.127.255.1" << false;
        QTest::newRow("ipv6") << "2a01:4f8::2" << false;
        QTest::newRow("three parts") << "1.2.3" << false;
        QTest::newRow("octet too big") << "1.2.3.256" << false;
        QTest::newRow("not a number") << "1.2.3.x" << false;
        QTest::newRow("empty part") << "1..3.4" << false;
        QTest::newRow("signed part") << "1.+2.3.4" << false;
    }
    void publicAddress() {
        QFETCH(QString, ip);
        QFETCH(bool, isPublic);
        QCOMPARE(egress::isPublicNonPrivate(ip), isPublic);
    }

    void masking_data() {
        QTest::addColumn<QString>("ip");
        QTest::addColumn<QString>("masked");
        QTest::newRow("ipv4") << "1.2.3.4" << "1.2.x.x";
        QTest::newRow("ipv6") << "2a01:4f8::2" << "x.x.x.x";
        QTest::newRow("em dash") << "—" << "x.x.x.x";
    }
    void masking() {
        QFETCH(QString, ip);
        QFETCH(QString, masked);
        QCOMPARE(egress::maskIp(ip), masked);
    }

    void trafficRates() {
        using std::chrono::milliseconds;
        const auto t0 = std::chrono::steady_clock::now();
        const ClashConnSnapshot first{1000, 4 * 1048576.0, t0};
        // The first reading: no rate yet, totals in MiB.
        Traffic t = ConnectionService::trafficFrom(std::nullopt, first);
        QCOMPARE(t.upRate, 0.0);
        QCOMPARE(t.downRate, 0.0);
        QCOMPARE(t.downTotalMb, 4.0);
        // 1.5 s later with 3 MiB more download: 2 MiB per second.
        const ClashConnSnapshot second{1000 + 300, 7 * 1048576.0, t0 + milliseconds(1500)};
        t = ConnectionService::trafficFrom(first, second);
        QCOMPARE(t.downRate, 2 * 1048576.0);
        QCOMPARE(t.upRate, 200.0);
        QCOMPARE(t.downTotalMb, 7.0);
        // Counters that went back (core restarted): 0, never negative.
        const ClashConnSnapshot reset{10, 20, t0 + milliseconds(2500)};
        t = ConnectionService::trafficFrom(second, reset);
        QCOMPARE(t.upRate, 0.0);
        QCOMPARE(t.downRate, 0.0);
        // Two readings at the same instant give no rate.
        t = ConnectionService::trafficFrom(second, ClashConnSnapshot{5000, 9e6, second.takenAt});
        QCOMPARE(t.downRate, 0.0);
    }

    void eachProbeOpensItsOwnConnection();
    void labels() {
        QCOMPARE(label(ConnStatus::disconnected), QStringLiteral("未连接"));
        QCOMPARE(label(ConnStatus::connecting), QStringLiteral("连接中"));
        QCOMPARE(label(ConnStatus::connected), QStringLiteral("已连接"));
        QCOMPARE(label(ConnStatus::reconnecting), QStringLiteral("正在重连…"));
        QCOMPARE(label(ConnStatus::error), QStringLiteral("连接异常"));
        QCOMPARE(verdictText(EgressVerdict::reheal), QStringLiteral("EgressVerdict.reheal"));
        QCOMPARE(verdictText(EgressVerdict::unknown), QStringLiteral("EgressVerdict.unknown"));
    }
};

// Probes made one after another keep no connection between them, even from a server that would
// keep it: each must cross the current route afresh.
void EgressProbeTest::eachProbeOpensItsOwnConnection() {
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost));
    int connections = 0;
    QObject::connect(&server, &QTcpServer::newConnection, &server, [&] {
        while (QTcpSocket *s = server.nextPendingConnection()) {
            ++connections;
            QObject::connect(s, &QTcpSocket::readyRead, s, [s] {
                if (!s->readAll().contains("\r\n\r\n"))
                    return;
                s->write("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: 20\r\n"
                         "Connection: keep-alive\r\n\r\nip=203.0.113.45\nts=1");
            });
            QObject::connect(s, &QTcpSocket::disconnected, s, &QObject::deleteLater);
        }
    });
    const QUrl url(QStringLiteral("http://127.0.0.1:%1/cdn-cgi/trace").arg(server.serverPort()));
    QObject owner;
    for (int i = 0; i < 3; ++i) {
        auto task = egress::fetchExitIp(egress::EndpointKind::trace, url, std::chrono::seconds(5), &owner);
        const auto ip = QCoro::waitFor(task);
        QCOMPARE(ip.value_or(QString()), QStringLiteral("203.0.113.45"));
    }
    QCOMPARE(connections, 3);
}

QTEST_GUILESS_MAIN(EgressProbeTest)
#include "test_egress_probe.moc"
