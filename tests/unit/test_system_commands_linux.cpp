// The Linux system commands really find and kill processes by executable name through /proc, and
// the privilege check follows the effective user and capabilities. The Windows side's path match is
// pure and checked here as data.
#include "platform/command_runner.h"
#include "platform/linux/proc_processes.h"
#include "platform/system_commands.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <unistd.h>

using namespace tavro::platform;

class TestSystemCommandsLinux : public QObject {
    Q_OBJECT
private slots:
    void findsAndKillsByExecutableName() {
        tavro::test::TestEnv env;
        const QString dir = env.root() + QStringLiteral("/bin");
        QDir().mkpath(dir);
        const QString exe = dir + QStringLiteral("/sing-box");
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), exe));
        QProcess p;
        p.start(exe, {QStringLiteral("30")});
        QVERIFY(p.waitForStarted());

        const auto found = linuxproc::findByExecutable(QStringLiteral("sing-box"), dir);
        QCOMPARE(found, QList<pid_t>{static_cast<pid_t>(p.processId())});
        QVERIFY(linuxproc::findByExecutable(QStringLiteral("sing-box"), env.root() + QStringLiteral("/elsewhere")).isEmpty());
        QVERIFY(linuxproc::findByExecutable(QStringLiteral("sing-box")).contains(static_cast<pid_t>(p.processId())));

        linuxproc::killAll(found);
        // Until it is reaped the killed process is a zombie, which no longer counts as running.
        QTRY_VERIFY(linuxproc::findByExecutable(QStringLiteral("sing-box"), dir).isEmpty());
        QTRY_COMPARE(p.state(), QProcess::NotRunning);
        QCOMPARE(p.exitStatus(), QProcess::CrashExit);
    }

    // The native leftover-core kill ends only this user's processes run from the sidecar file: a
    // sing-box elsewhere, or one of another user (the client may run as root), is left alone.
    void leftoverKillEndsOnlyOwnSidecarCores() {
        tavro::test::TestEnv env;
        const QString sidecar = env.supportDir() + QStringLiteral("/sidecar");
        const QString elsewhere = env.root() + QStringLiteral("/elsewhere");
        QVERIFY(QDir().mkpath(sidecar) && QDir().mkpath(elsewhere));
        // Another user must be able to reach and run the sidecar file.
        for (const QString &d : {env.root(), env.supportDir(), sidecar})
            QFile::setPermissions(d, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner |
                                         QFileDevice::ReadOther | QFileDevice::ExeOther);
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), sidecar + QStringLiteral("/sing-box")));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), elsewhere + QStringLiteral("/sing-box")));
        QFile::setPermissions(sidecar + QStringLiteral("/sing-box"),
                              QFile::permissions(sidecar + QStringLiteral("/sing-box")) | QFileDevice::ExeOther | QFileDevice::ReadOther);

        QProcess ours, other, foreign;
        other.start(elsewhere + QStringLiteral("/sing-box"), {QStringLiteral("30")});
        QVERIFY(other.waitForStarted());
        const bool asOtherUser = ::geteuid() == 0;
        if (asOtherUser) {
            foreign.setChildProcessModifier([] {
                if (::setgid(65534) != 0 || ::setuid(65534) != 0)
                    ::_exit(127);
            });
            foreign.start(sidecar + QStringLiteral("/sing-box"), {QStringLiteral("30")});
            QVERIFY(foreign.waitForStarted());
        }
        const auto commands = makeNativeSystemCommands();
        QVERIFY(!QCoro::waitFor(commands->coreProcessExists()));
        ours.start(sidecar + QStringLiteral("/sing-box"), {QStringLiteral("30")});
        QVERIFY(ours.waitForStarted());
        QVERIFY(QCoro::waitFor(commands->coreProcessExists()));

        QCoro::waitFor(commands->killCoreProcesses());
        QTRY_COMPARE(ours.state(), QProcess::NotRunning);
        QVERIFY(!QCoro::waitFor(commands->coreProcessExists()));
        QTest::qWait(100);
        QCOMPARE(other.state(), QProcess::Running);
        if (asOtherUser)
            QCOMPARE(foreign.state(), QProcess::Running);
        other.kill();
        foreign.kill();
        other.waitForFinished();
        foreign.waitForFinished();
    }

    // Windows recognises its core by image path: our side spells it with `/` (or mixed, as joinPath
    // leaves it), Windows reports `\` and its own letter case.
    void windowsCorePathMatch_data() {
        QTest::addColumn<QString>("image");
        QTest::addColumn<bool>("same");
        const QString dir = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\com.tavro\\Tavro Valdor");
        QTest::newRow("as Windows spells it") << dir + QStringLiteral("\\sidecar\\sing-box.exe") << true;
        QTest::newRow("other letter case") << QStringLiteral("c:\\users\\ANN\\appdata\\roaming\\COM.TAVRO\\tavro valdor\\SIDECAR\\Sing-Box.EXE") << true;
        QTest::newRow("doubled separator, dot step") << dir + QStringLiteral("\\\\sidecar\\.\\sing-box.exe") << true;
        QTest::newRow("another product's core") << QStringLiteral("C:\\Program Files\\Other\\sing-box.exe") << false;
        QTest::newRow("a longer name beside it") << dir + QStringLiteral("\\sidecar\\sing-box.exe.old") << false;
        QTest::newRow("same folders on another drive") << QStringLiteral("D") + dir.mid(1) + QStringLiteral("\\sidecar\\sing-box.exe") << false;
    }
    void windowsCorePathMatch() {
        QFETCH(QString, image);
        QFETCH(bool, same);
        const QString sidecarCore = QStringLiteral("C:\\Users\\ann\\AppData\\Roaming\\com.tavro\\Tavro Valdor/sidecar/sing-box.exe");
        QCOMPARE(sameWindowsPath(image, sidecarCore), same);
        QCOMPARE(sameWindowsPath(sidecarCore, image), same);
    }

    // The Windows control-port check on a TCP table: the core's own listener only.
    void loopbackListenerOwnership_data() {
        QTest::addColumn<QList<int>>("rows"); // address flag (0 any, 1 loopback, 2 other), port, pid
        QTest::addColumn<bool>("own");
        QTest::newRow("ours on loopback") << QList<int>{1, 19090, 40} << true;
        QTest::newRow("ours on any address") << QList<int>{0, 19090, 40} << true;
        QTest::newRow("nobody listens") << QList<int>{1, 8080, 40} << false;
        QTest::newRow("another process") << QList<int>{1, 19090, 41} << false;
        QTest::newRow("another process on any address beside ours") << QList<int>{1, 19090, 40, 0, 19090, 41} << false;
        QTest::newRow("another process on another address") << QList<int>{1, 19090, 40, 2, 19090, 41} << true;
    }
    void loopbackListenerOwnership() {
        QFETCH(QList<int>, rows);
        QFETCH(bool, own);
        std::vector<TcpListener> table;
        for (int i = 0; i + 2 < rows.size(); i += 3) {
            const quint32 address = rows[i] == 0 ? 0 : rows[i] == 1 ? 0x7F000001u : 0xC0A80002u;
            table.push_back({address, quint16(rows[i + 1]), rows[i + 2]});
        }
        QCOMPARE(loopbackListenersOwnedBy(table, 19090, 40), own);
    }

    void elevationFollowsUserAndCapabilities() {
        const bool elevated = QCoro::waitFor(makeNativeSystemCommands()->isElevated());
        if (::geteuid() == 0)
            QVERIFY(elevated);
        QCOMPARE(elevated, linuxproc::mayAdministerNetwork());
    }

    void commandRunnerReportsOutcome() {
        const auto ok = QCoro::waitFor(runCommand(QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo hi; exit 3")}));
        QVERIFY(ok.started);
        QCOMPARE(ok.exitCode, 3);
        QCOMPARE(ok.output, QStringLiteral("hi\n"));
        const auto missing = QCoro::waitFor(runCommand(QStringLiteral("/nonexistent/tool"), {}));
        QVERIFY(!missing.started);
    }
};

QTEST_GUILESS_MAIN(TestSystemCommandsLinux)
#include "test_system_commands_linux.moc"
