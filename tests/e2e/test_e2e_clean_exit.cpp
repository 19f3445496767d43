// End to end: the real executable, connected through the fake core, is ended by a signal as a
// desktop session or a service manager would end it. It shuts down the normal way: the process
// exits by itself within the shutdown bound, no core is left running, the run configuration with
// the control secret is gone and the log has been written to its end.
#include "app_harness.h"
#include "automation_client.h"
#include "fake_core_control.h"
#include "support/core_world.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QFile>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::DevServerProcess;
using tavro::test::FakeCoreEnv;

class TestE2eCleanExit : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        if (::geteuid() != 0)
            QSKIP("bringing the tunnel up needs root, as with the real core");
    }

    void signalEndsCleanly_data() {
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("midStart"); // the signal comes while the core is still starting
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGHUP") << int(SIGHUP) << false;
        QTest::newRow("SIGTERM during the core's start") << int(SIGTERM) << true;
    }
    void signalEndsCleanly() {
        QFETCH(int, sig);
        QFETCH(bool, midStart);
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), QStringLiteral("45.77.10.20")), "fake core or development server not ready");
        auto &[env, core, server] = world;
        QProcessEnvironment scaled;
        if (midStart) // real timings: the core's control API stays silent past the exit bound
            scaled.insert(QStringLiteral("TAVRO_FAKE_START_DELAY_MS"), QStringLiteral("60000"));
        else
            scaled.insert(QStringLiteral("TAVRO_TIMING_SCALE"), QStringLiteral("0.1"));
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, env.root(), scaled), "app or automation channel did not start");
        QVERIFY(app.signIn(server.phone, server.password));
        QVERIFY(app.client().click(names::conn::power));
        const QString runConfig = env.supportDir() + QStringLiteral("/sidecar/run_config.json");
        if (midStart)
            QVERIFY(tavro::fakes::AutomationClient::waitUntil([&] { return QFile::exists(runConfig); }, 10000));
        else
            QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        QVERIFY(QFile::exists(runConfig));
        QCOMPARE(core.commands().runningCores(), 1);

        QCOMPARE(::kill(pid_t(app.pid()), sig), 0);
        QVERIFY2(app.waitCleanExit(10000), "the client did not end by itself within the shutdown bound");
        // Whatever the shutdown reached, the core goes with the process and its keys with it.
        QVERIFY(tavro::fakes::AutomationClient::waitUntil([&] { return core.commands().runningCores() == 0; }, 3000));
        QVERIFY(!QFile::exists(runConfig));
        const QByteArray log = tavro::test::TestEnv::readFile(env.supportDir() + QStringLiteral("/logs/app.log"));
        QVERIFY2(log.contains("app · exit requested (signal)") && log.contains("app · app exit"), log.right(400).constData());
    }
};

QTEST_GUILESS_MAIN(TestE2eCleanExit)
#include "test_e2e_clean_exit.moc"
