// End to end, with the firewall guard on: the real client connects, is killed with SIGKILL, and
// its next start shows that the network stayed locked, until "解除锁定". Root only; the test, the
// development server, the client and its core all live in a network namespace of the test's own,
// so the guard's table never reaches the machine's own network.
#include "app_harness.h"
#include "automation_client.h"
#include "fake_core_control.h"
#include "support/core_world.h"
#include "support/test_env.h"
#include <QCoreApplication>
#include <QProcess>
#include <QtTest>
#include <csignal>
#include <sched.h>
#include <unistd.h>

using tavro::fakes::AppProcess;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::test::FakeCoreControl;
using tavro::test::FakeCoreEnv;

namespace {
// Set once in main, before any test runs. While it is false, initTestCase skips the whole class,
// so the guard is never switched on outside a private namespace.
bool g_isolated = false;

QString buildDir() { return qEnvironmentVariable("TAVRO_BUILD_DIR"); }

// Lists the table as seen from this process's network namespace, which nft inherits. A non-zero
// exit, as for a table that does not exist, gives empty text, and the test reads that as "no
// guard".
QString guardTable() {
    QProcess nft;
    nft.start(QStringLiteral("nft"), {QStringLiteral("list"), QStringLiteral("table"), QStringLiteral("inet"),
                                      QStringLiteral("tavro_guard")});
    nft.waitForFinished(10000);
    return nft.exitCode() == 0 ? QString::fromUtf8(nft.readAllStandardOutput()) : QString();
}

// Signal 0 only asks whether the process exists. The test for pid > 0 matters because kill with 0
// addresses the caller's whole process group. An ended process still counts until its parent has
// reaped it.
bool alive(qint64 pid) { return pid > 0 && ::kill(pid_t(pid), 0) == 0; }

// Used for both starts, so the second client also runs with the guard on.
QProcessEnvironment guarded() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("TAVRO_GUARD"), QStringLiteral("on"));
    env.insert(QStringLiteral("TAVRO_TIMING_SCALE"), QStringLiteral("0.1"));
    return env;
}
} // namespace

class TestE2eGuard : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        if (!g_isolated)
            QSKIP("needs root: the guard's nftables table is tried in a network namespace (CI runs it as root)");
        QProcess ip;
        // The loopback interface of a new network namespace starts out down, and local connections
        // need it up.
        ip.start(QStringLiteral("ip"), {QStringLiteral("link"), QStringLiteral("set"), QStringLiteral("lo"), QStringLiteral("up")});
        QVERIFY(ip.waitForFinished(10000) && ip.exitCode() == 0);
    }

    void crashLeavesTheNetworkLockedUntilUnlocked() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), QStringLiteral("45.77.10.20")), "fake core or development server not ready");
        auto &[env, core, server] = world;
        {
            // The inner scope ends the first client's wrapper before the second starts. `world`
            // lives on, so both use the same server and the same env.root().
            AppProcess app;
            QVERIFY2(app.start(buildDir(), server.url, env.root(), guarded()), "app or automation channel did not start");
            QVERIFY(app.signIn(server.phone, server.password));
            QVERIFY(app.client().click(QStringLiteral("conn-power")));
            QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
            QVERIFY(guardTable().contains(QStringLiteral("tavro-guard locked")));
            const auto starts = FakeCoreControl::readJournal(core.journalPath());
            // The last journal entry is the latest core start. An empty journal gives 0, which
            // alive() reports as not running.
            const qint64 corePid = starts.isEmpty() ? 0 : starts.last().pid;
            QVERIFY(alive(corePid));

            ::kill(pid_t(app.pid()), SIGKILL);
            // The core goes with the client; the kernel's rules stay.
            QVERIFY(AutomationClient::waitUntil([&] { return !alive(corePid); }, 5000));
            QVERIFY(!guardTable().isEmpty());
        }

        AppProcess again;
        QVERIFY2(again.start(buildDir(), server.url, env.root(), guarded()), "app or automation channel did not start");
        QVERIFY(AutomationClient::waitUntil([&] { return again.client().visible(QStringLiteral("conn-guard-notice")); }, 20000));
        QCOMPARE(again.client().text(QStringLiteral("conn-status")), QStringLiteral("连接异常"));
        // The comment in the table has changed from "locked" to "blocked", so the new client has
        // taken over the rules that were left behind.
        QVERIFY(guardTable().contains(QStringLiteral("tavro-guard blocked")));
        QVERIFY(again.client().visible(QStringLiteral("conn-unlock")));
        QVERIFY(again.client().screenshot(tavro::test::screenshotDir(env.root()) + QStringLiteral("/guard-locked.png")));

        QVERIFY(again.client().click(QStringLiteral("conn-unlock")));
        QVERIFY(AutomationClient::waitUntil([&] { return !again.client().visible(QStringLiteral("conn-guard-notice")); }));
        QVERIFY(AutomationClient::waitUntil([&] { return again.client().text(QStringLiteral("conn-status")) == QStringLiteral("未连接"); }));
        // Unlocking must remove the table itself, not only the notice in the window.
        QVERIFY(AutomationClient::waitUntil([&] { return guardTable().isEmpty(); }));
    }
};

int main(int argc, char **argv) {
    // Has to run before QCoreApplication: unshare moves only the calling thread, and threads and
    // processes created afterwards inherit the namespace. Without root the && stops before unshare
    // is tried.
    g_isolated = ::geteuid() == 0 && ::unshare(CLONE_NEWNET) == 0;
    QCoreApplication app(argc, argv);
    TestE2eGuard test;
    return QTest::qExec(&test, argc, argv);
}

#include "test_e2e_guard.moc"
