// End to end: the real executable with the fake core as its sidecar asset, against the development
// server, driven through the automation channel. Sign in, connect with the power button, read the
// exit card, traffic and tray tooltip, disconnect from the tray; and a killed core recovered by the
// health machinery (timings scaled down).
#include "app_harness.h"
#include "automation_client.h"
#include "fake_core_control.h"
#include "support/core_world.h"
#include "support/mock_logind.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::test::FakeCoreControl;
using tavro::test::FakeCoreEnv;

namespace {
// Each world is started with this address, and the connected tray tooltip must show the same one.
const QString kExit = QStringLiteral("45.77.10.20");

// True for root, otherwise decided by the process's effective capabilities. A status file that
// can't be opened, or one without a CapEff line, counts as no, and the tests are then skipped
// rather than failed.
bool mayAdministerNetwork() {
    if (geteuid() == 0)
        return true;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    // Files under /proc report a size of zero, so the text is read in one go instead of looping
    // until atEnd(). mid(7) drops "CapEff:" and the rest is hexadecimal: 0000000000001000 shifted
    // right by 12 leaves 1, so the bit is set; 0000000000000400 leaves 0.
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("CapEff:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> 12) & 1; // CAP_NET_ADMIN
    return false;
}

// The fake core processes this test started, by the journal's last start entry.
qint64 runningCorePid(const QString &journal) {
    // The journal is read afresh on each call and searched from its end: with starts by pid 100
    // and then 240 the answer is 240. A killed core's pid is still returned until another start is
    // logged, and 0 means that no start was logged.
    const auto events = FakeCoreControl::readJournal(journal);
    for (auto it = events.rbegin(); it != events.rend(); ++it)
        if (it->event == QLatin1String("start"))
            return it->pid;
    return 0;
}

// Holds just this one variable, not a copy of the system environment; a test may insert more
// before handing it to the client.
QProcessEnvironment scaled() {
    QProcessEnvironment env;
    env.insert(QStringLiteral("TAVRO_TIMING_SCALE"), QStringLiteral("0.1"));
    return env;
}

} // namespace

// Each test builds its own world, so no account state, journal or settings pass from one test to
// the next. The world is declared before the client, which makes the client go first at the end of
// the test, while the server and directories it uses still exist.
class TestE2eConnection : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        // A skip here, in initTestCase, skips all the tests of the class.
        if (!mayAdministerNetwork())
            QSKIP("bringing the tunnel up needs root or CAP_NET_ADMIN, as with the real core");
    }

    void connectFromScreenDisconnectFromTray() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        // These are references into the world, not copies, so they are valid just as long as it
        // is.
        auto &[env, core, server] = world;
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, env.root(), scaled()), "app or automation channel did not start");
        QVERIFY2(app.signIn(server.phone, server.password), "sign-in did not reach the connection screen");
        QCOMPARE(app.client().text(names::conn::status), QStringLiteral("未连接"));
        QCOMPARE(app.client().status().value(QStringLiteral("trayToolTip")).toString(), QStringLiteral("Tavro Valdor · 未连接"));

        QVERIFY(app.client().click(names::conn::power));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        // The client's status and the label on the screen are two separate readings, so the label
        // is polled instead of being expected to change at the same instant.
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().text(names::conn::status) == QStringLiteral("已连接"); }));
        QCOMPARE(app.client().text(names::conn::hint), QStringLiteral("已成功接入 · 点击断开"));
        QVERIFY(app.client().visible(names::conn::identityTitle));
        QVERIFY(!app.client().text(names::conn::location).isEmpty());
        QVERIFY(!app.client().text(names::conn::exitIp).isEmpty());
        // Traffic figures arrive once a second while connected.
        QVERIFY(AutomationClient::waitUntil([&] {
            return app.client().text(names::conn::session).startsWith(QStringLiteral("本次会话  ↓"));
        }));
        // Waiting for a figure other than "0" shows that the rate is really being updated, and not
        // just that the label exists.
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().text(names::conn::downRate) != QStringLiteral("0"); }));
        QVERIFY(QStringList({"B/s", "KB/s", "MB/s"}).contains(app.client().text(names::conn::downUnit)));

        QJsonObject status = app.client().status();
        // Compared by its beginning, since more text may follow the address.
        QVERIFY2(status.value(QStringLiteral("trayToolTip")).toString().startsWith(QStringLiteral("已连接 · 海外专线 · 出口 ") + kExit),
                 qPrintable(status.value(QStringLiteral("trayToolTip")).toString()));
        QVERIFY(status.value(QStringLiteral("trayIcon")).toString().startsWith(QStringLiteral("tray_green")));
        // Entries read "key=label". The label 断开 shows that the toggle would now disconnect, and
        // the same key is what the tray command below sends.
        QVERIFY(status.value(QStringLiteral("trayMenu")).toArray().contains(QStringLiteral("toggle_conn=断开")));
        {
            // The outcome's message sits between the button and the cards, covering none of them.
            QVERIFY(app.client().waitVisible(QStringLiteral("snackbar")));
            // One snapshot for all the comparisons, so the bar and the items are measured
            // together.
            const auto rects = app.client().rects();
            const QRectF bar = rects.value(QStringLiteral("snackbar"));
            // A name missing from the snapshot gives an empty rectangle, which intersects nothing;
            // without this check a bar that was not found would pass the loop below.
            QVERIFY(!bar.isEmpty());
            // Edges that merely touch do not intersect: a bar from y 300 to 340 passes against a
            // card that begins at 340. On failure the message is the name of the covered item.
            for (const char *kept : {names::conn::bar, names::conn::power, names::conn::identity, names::conn::traffic, names::shell::nav})
                QVERIFY2(!bar.intersects(rects.value(QLatin1String(kept))), kept);
        }
        QVERIFY(app.client().screenshot(tavro::test::screenshotDir(env.root()) + QStringLiteral("/connected.png")));

        // The tray's toggle disconnects; the core stays up with its selector on direct.
        QVERIFY(app.client().call({{"cmd", "tray"}, {"action", "menu"}, {"key", "toggle_conn"}}).value("ok").toBool());
        QVERIFY(app.waitStatus(QStringLiteral("disconnected")));
        // The journal is polled because the selection may be written after the status changes. The
        // empty check must come first, as last() may not be called on an empty list. A journal
        // with "to-proxy" and then "direct" passes here and in the check below, which proves that
        // the proxy had been selected before.
        QVERIFY(AutomationClient::waitUntil([&] {
            const QStringList sel = FakeCoreControl::selections(core.journalPath());
            return !sel.isEmpty() && sel.last() == QStringLiteral("direct");
        }, 5000));
        QVERIFY(FakeCoreControl::selections(core.journalPath()).contains(QStringLiteral("to-proxy")));
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().text(names::conn::status) == QStringLiteral("未连接"); }));
        // (the demo account has unread notifications: the tooltip may carry " · 有新提醒")
        QVERIFY(app.client().status().value(QStringLiteral("trayToolTip")).toString().startsWith(QStringLiteral("Tavro Valdor · 未连接")));
    }

    void killedCoreReconnects() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        auto &[env, core, server] = world;
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), scaled()));
        QVERIFY(app.signIn(server.phone, server.password));
        QVERIFY(app.client().click(names::conn::power));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));

        // Kept to be compared with the pid after the recovery.
        const qint64 pid = runningCorePid(core.journalPath());
        // Must hold before the kill: signalling pid 0 would reach the test's own process group.
        QVERIFY(pid > 0);
        // SIGKILL can't be caught, so the core gets no chance to shut down in order or announce
        // its end.
        QCOMPARE(::kill(pid_t(pid), SIGKILL), 0);

        // The health check finds the control API gone and reconnects with a fresh core.
        bool sawReconnecting = false;
        // Right after the kill the status can still read "connected", so that alone proves
        // nothing. The flag remembers that "reconnecting" was seen once: the readings connected,
        // reconnecting, connected give false, false, true. The polling is tight so that a short
        // reconnecting phase, with the timings scaled down, is not missed.
        const bool recovered = AutomationClient::waitUntil([&] {
            const QString s = app.status();
            sawReconnecting = sawReconnecting || s == QStringLiteral("reconnecting");
            return sawReconnecting && s == QStringLiteral("connected");
        }, 30000, 20);
        // Printed before the check below, because a failed QVERIFY leaves the test function at
        // once.
        if (!recovered)
            qWarning().noquote() << env.logText().right(4000);
        QVERIFY(recovered);
        // A different pid shows that a new core was started, not that the old status was kept.
        QVERIFY(runningCorePid(core.journalPath()) != pid);
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().text(names::conn::status) == QStringLiteral("已连接"); }));
        const QByteArray log = env.logText();
        QVERIFY(log.contains("auto-reconnect start"));
        QVERIFY(log.contains("auto-reconnect ok (attempt "));
    }

    // "启动时自动连接": off, a signed-in restart stays disconnected; switched on, the next start
    // connects with no click.
    void connectsAtStartWhenAsked() {
        // One world serves three clients in turn. They share env.root(), which is how the sign-in
        // and the setting carry over; the inner scopes destroy each client before the next one
        // starts.
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        auto &[env, core, server] = world;
        {
            AppProcess app;
            QVERIFY(app.start(buildDir(), server.url, env.root(), scaled()));
            QVERIFY(app.signIn(server.phone, server.password));
        }
        {
            AppProcess app; // signed in from the stored token, the setting still off
            QVERIFY(app.start(buildDir(), server.url, env.root(), scaled()));
            QVERIFY(app.client().waitVisible(names::conn::page));
            // That nothing happens can't be waited for as an event, so the client gets a fixed
            // time in which an unwanted connection would show. Checking at once would pass before
            // it had a chance to begin.
            QTest::qWait(1500);
            QCOMPARE(app.status(), QStringLiteral("disconnected"));
            QVERIFY(app.client().click(names::nav::tab("account")));
            // The switch is clicked once it is enabled, not as soon as the page opens.
            QVERIFY(AutomationClient::waitUntil([&] {
                return app.client().call({{"cmd", "get"}, {"name", names::account::autoConnectSwitch}, {"property", "enabled"}})
                    .value("value").toBool();
            }));
            QVERIFY(app.client().click(names::account::autoConnectSwitch));
            // The change must have been taken over before this scope ends the client, since the
            // next start depends on it.
            QVERIFY(AutomationClient::waitUntil([&] {
                return app.client().call({{"cmd", "get"}, {"name", names::account::autoConnectSwitch}, {"property", "checked"}})
                    .value("value").toBool();
            }));
            // Turning the setting on does not connect by itself, so the connection below comes
            // from the start.
            QCOMPARE(app.status(), QStringLiteral("disconnected"));
        }
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), scaled()));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        QVERIFY(AutomationClient::waitUntil([&] { return app.client().text(names::conn::status) == QStringLiteral("已连接"); }));
    }

    // The machine wakes up while connected: the client leaves "已连接", checks its exit once after
    // settling and is connected again on the same core.
    void wakeUpVerifiesTheLineAgain() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        auto &[env, core, server] = world;
        tavro::test::MockLogind logind(env.root());
        QVERIFY2(logind.start(), "the mocked logind did not come up (./run installs python3-dbusmock and dbus-daemon)");
        QProcessEnvironment appEnv = scaled();
        // Points the client's system bus at the mocked one, so the sleep signals sent below reach
        // it and the machine's own logind is not involved. It has to be set before the client
        // starts.
        appEnv.insert(QStringLiteral("DBUS_SYSTEM_BUS_ADDRESS"), logind.address());
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), appEnv));
        QVERIFY(app.signIn(server.phone, server.password));
        QVERIFY(app.client().click(names::conn::power));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        const qint64 pid = runningCorePid(core.journalPath());

        // logind announces true before the sleep and false after the wake-up; the machine itself
        // does not sleep here.
        QVERIFY(logind.prepareForSleep(true));
        QVERIFY(logind.prepareForSleep(false));
        // The log line is awaited first because the status may still read "connected" from before
        // the signal, and would then pass without any check of the line.
        QVERIFY(AutomationClient::waitUntil([&] { return env.logText().contains("path verified after resume"); }));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        QVERIFY(env.logText().contains("path may have changed (resume)"));
        // The same pid as before: no other core start was logged during the wake-up.
        QCOMPARE(runningCorePid(core.journalPath()), pid);
    }

    // "允许访问局域网" switched on while connected: a fresh core with the private ranges outside the
    // TUN, the exit verified again, and the customer back at "已连接".
    void lanSwitchWhileConnectedReloadsTheCore() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        auto &[env, core, server] = world;
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), scaled()));
        QVERIFY(app.signIn(server.phone, server.password));
        auto &c = app.client();
        QVERIFY(c.click(names::conn::power));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        const QString runConfig = env.supportDir() + QStringLiteral("/sidecar/run_config.json");
        // Shows that the entry is absent beforehand, so finding it later is the effect of the
        // switch.
        QVERIFY(!tavro::test::TestEnv::readFile(runConfig).contains("route_exclude_address"));
        const qint64 pid = runningCorePid(core.journalPath());

        QVERIFY(c.click(names::nav::tab("account")));
        const auto switchOn = [&] { return c.call({{"cmd", "get"}, {"name", names::account::allowLanSwitch}, {"property", "checked"}}).value("value").toBool(); };
        QVERIFY(AutomationClient::waitUntil([&] {
            return c.call({{"cmd", "get"}, {"name", names::account::allowLanSwitch}, {"property", "enabled"}}).value("value").toBool();
        }));
        QVERIFY(!switchOn()); // off by default
        QVERIFY(c.click(names::account::allowLanSwitch));
        QVERIFY(AutomationClient::waitUntil(switchOn));
        QVERIFY2(AutomationClient::waitUntil([&] {
                     return runningCorePid(core.journalPath()) != pid && app.status() == QStringLiteral("connected") &&
                            tavro::test::TestEnv::readFile(runConfig).contains(R"("route_exclude_address":["10.0.0.0/8")");
                 }, 20000),
                 qPrintable(app.status()));
        // Scrolls the row into view so that the screenshot shows it.
        QVERIFY(c.reveal(names::account::allowLan));
        QVERIFY(c.screenshot(tavro::test::screenshotDir(env.root()) + QStringLiteral("/settings-lan-on.png")));
    }
};

// The .moc include stays below the class: a Q_OBJECT class defined in a .cpp needs its generated
// code compiled in that same file, after the definition.
QTEST_MAIN(TestE2eConnection)
#include "test_e2e_connection.moc"
