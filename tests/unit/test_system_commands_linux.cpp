// The Linux system commands really find and kill processes by executable name through /proc, and
// the privilege check follows the effective user and capabilities.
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
