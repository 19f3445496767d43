// The automation channel's line limit: a line over the limit closes the connection, and nothing of
// it (in particular its tail) runs as a request.
#include <QJsonDocument>
#include <QJsonObject>
#include <QTcpSocket>
#include <QtTest>
#ifdef TAVRO_AUTOMATION
#include "app/automation_server.h"
#endif

// Sends raw byte chunks over a loopback TCP connection to a live automation server and checks both
// the answers and whether the connection survives. Qt Test fills the table from longLines_data,
// then runs longLines once per row with a new server and socket. The expected error texts show
// which input was handled as a request. Without TAVRO_AUTOMATION the table stays empty and the
// test skips itself.
class TestAutomationServer : public QObject {
    Q_OBJECT

private slots:
    void longLines_data() {
#ifdef TAVRO_AUTOMATION
        using tavro::AutomationServer;
        // The wrong token is deliberate: an "unauthorized" answer shows that the line was parsed
        // and handled as a request.
        const QByteArray request = R"({"token":"not-the-token","cmd":"status"})";
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("errors");
        QTest::addColumn<bool>("closed");
        // The padding makes the line exactly kMaxLine bytes without its line feed, so the limit is
        // inclusive. Leading spaces are legal JSON whitespace.
        QTest::newRow("line at the limit is served")
            << QList<QByteArray>{QByteArray(AutomationServer::kMaxLine - request.size(), ' ') + request + '\n'}
            << QStringList{QStringLiteral("unauthorized")} << false;
        QTest::newRow("tail of an over-long line")
            << QList<QByteArray>{QByteArray(AutomationServer::kMaxLine + 1, ' ') + request + '\n'}
            << QStringList{QStringLiteral("line too long")} << true;
        // The line feed comes only in the third chunk, after 80000 spaces, so the line grows over
        // several reads.
        QTest::newRow("tail of an over-long line in pieces")
            << QList<QByteArray>{QByteArray(40000, ' '), QByteArray(40000, ' '), request + '\n'}
            << QStringList{QStringLiteral("line too long")} << true;
        QTest::newRow("no line feed at all")
            << QList<QByteArray>{QByteArray(AutomationServer::kMaxLine + 10, 'x')}
            << QStringList{QStringLiteral("line too long")} << true;
        // The second line is well formed, yet only one error is expected: input behind the
        // over-long line must go unanswered too.
        QTest::newRow("valid request after an over-long line")
            << QList<QByteArray>{QByteArray(AutomationServer::kMaxLine + 5, 'x') + '\n' + request + '\n'}
            << QStringList{QStringLiteral("line too long")} << true;
#endif
    }

    void longLines() {
#ifndef TAVRO_AUTOMATION
        QSKIP("built without the automation channel");
#else
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, errors);
        QFETCH(bool, closed);
        tavro::AutomationServer server("the-token", [] { return static_cast<QQuickWindow *>(nullptr); });
        QVERIFY(server.start(QString()));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, server.port());
        QVERIFY(socket.waitForConnected(5000));
        for (const QByteArray &chunk : chunks) {
            socket.write(chunk);
            socket.flush();
            // The pause gives the server's event loop time to read each chunk before the next one
            // is written.
            QTest::qWait(50);
        }
        QByteArray received;
        QElapsedTimer t;
        // Arriving data does not restart this clock, so a row whose connection stays open takes
        // the full 1.5 s.
        t.start();
        // Collect answers until the server closes, or a quiet second has passed.
        while (t.elapsed() < 1500 && socket.state() == QAbstractSocket::ConnectedState) {
            QTest::qWait(20);
            received += socket.readAll();
        }
        // Picks up bytes that were still buffered when the loop ended, such as an error sent just
        // before the close.
        received += socket.readAll();
        QStringList seen;
        // An answer without an "error" string is kept as its raw text, so an unexpected reply
        // shows up in the failed comparison.
        for (const QByteArray &line : received.split('\n'))
            if (!line.trimmed().isEmpty())
                seen.append(QJsonDocument::fromJson(line).object().value(QStringLiteral("error")).toString(QString::fromUtf8(line)));
        QCOMPARE(seen, errors);
        QCOMPARE(socket.state() != QAbstractSocket::ConnectedState, closed);
#endif
    }
};

QTEST_MAIN(TestAutomationServer)
#include "test_automation_server.moc"
