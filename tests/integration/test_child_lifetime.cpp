// A core never outlives the client: the client's process is killed (no exit path runs) and the
// child it started must be gone too. The test starts a copy of itself as the "client", which starts
// `sleep` as its "core" and reports the core's pid.
#include "platform/child_lifetime.h"
#include <QCoreApplication>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <cstring>
#include <iostream>

namespace {
// Running, and not a zombie waiting for a reaper.
bool alive(qint64 pid) {
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return false;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close > 0 && text.mid(close + 2, 1) != "Z";
}

int actAsClient(bool guarded) {
    QProcess core;
    core.setProgram(QStringLiteral("sleep"));
    core.setArguments({QStringLiteral("120")});
    if (guarded)
        tavro::platform::prepareChildToDieWithClient(core);
    core.start();
    if (!core.waitForStarted(5000))
        return 1;
    tavro::platform::childStarted(core);
    std::cout << core.processId() << std::endl;
    ::pause(); // until killed
    return 0;
}
} // namespace

class TestChildLifetime : public QObject {
    Q_OBJECT
private slots:
    void coreDiesWithTheClient_data() {
        QTest::addColumn<bool>("guarded");
        QTest::newRow("prepared") << true;
        QTest::newRow("not prepared (control)") << false;
    }
    void coreDiesWithTheClient() {
        QFETCH(bool, guarded);
        QProcess client;
        client.start(QCoreApplication::applicationFilePath(),
                     {guarded ? QStringLiteral("--client") : QStringLiteral("--client-unprepared")});
        QVERIFY(client.waitForReadyRead(10000));
        const qint64 core = client.readLine().trimmed().toLongLong();
        QVERIFY(core > 0);
        QVERIFY(alive(core));

        client.kill();
        QVERIFY(client.waitForFinished(5000));
        if (guarded) {
            QVERIFY(QTest::qWaitFor([&] { return !alive(core); }, 5000));
        } else {
            // Without the arrangement the core would have kept running: the test can tell.
            QTest::qWait(300);
            QVERIFY(alive(core));
            ::kill(pid_t(core), SIGKILL);
        }
    }
};

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    if (argc > 1 && std::strcmp(argv[1], "--client") == 0)
        return actAsClient(true);
    if (argc > 1 && std::strcmp(argv[1], "--client-unprepared") == 0)
        return actAsClient(false);
    TestChildLifetime test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_child_lifetime.moc"
