// End to end: the diagnosis screen of the real executable with the fake core, against the
// development server and its loopback diagnosis endpoints, driven through the automation channel.
// A healthy line passes all four checks; on the account whose exit has moved the one-click repair
// brings the line back without ever putting the core on `direct`; the support sheet sends a ticket
// that the server records with the snapshot line. Screenshots go to the test's temp directory
// (TAVRO_SCREENSHOT_DIR keeps them).
#include "app_harness.h"
#include "automation_client.h"
#include "fake_core_control.h"
#include "support/core_world.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QtTest>
#include <unistd.h>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::test::FakeCoreControl;
using tavro::test::FakeCoreEnv;

namespace {
const QString kExit = QStringLiteral("45.77.10.20");
const QString kMovedPhone = QStringLiteral("13800000003");

QString shotPath(const QString &root, const QString &name) {
    const QString dir = tavro::test::screenshotDir(root);
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name;
}

// `direct` chosen, or a core started on it, between two moments.
QStringList directBetween(const QString &journal, qint64 begin, qint64 end) {
    QStringList found;
    for (const auto &e : FakeCoreControl::readJournal(journal))
        if (e.ms >= begin && e.ms <= end && (e.event == QLatin1String("select") || e.event == QLatin1String("start")) &&
            e.name == QLatin1String("direct"))
            found << QStringLiteral("%1 %2 (pid %3)").arg(e.event, e.name).arg(e.pid);
    return found;
}
} // namespace

class TestE2eDiagnosis : public QObject {
    Q_OBJECT

    QProcessEnvironment appEnv(const DevServerProcess &server) {
        QProcessEnvironment env = server.diagnosisEnv;
        env.insert(QStringLiteral("TAVRO_TIMING_SCALE"), QStringLiteral("0.1"));
        return env;
    }

private slots:
    void initTestCase() {
        if (buildDir().isEmpty()) QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        if (geteuid() != 0) QSKIP("bringing the tunnel up needs administrator rights, as with the real core");
    }

    void healthyLinePassesAllChecks() {
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit), "fake core or development server not ready");
        auto &[env, core, server] = world;
        QVERIFY(server.diagnosisEnv.contains(QStringLiteral("TAVRO_STUN_SERVER_1")));
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), appEnv(server)));
        QVERIFY(app.signIn(server.phone, server.password));
        QVERIFY(app.client().click(names::conn::power));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));

        QVERIFY(app.client().click(names::conn::diagnose));
        QVERIFY(app.client().waitVisible(names::diag::page));
        QVERIFY(app.client().screenshot(shotPath(env.root(), QStringLiteral("diag-running.png"))));
        QVERIFY(app.client().waitText(names::diag::summaryHeading, QStringLiteral("线路正常"), 20000));
        QVERIFY(app.client().text(names::diag::stepDetail(1)).startsWith(QStringLiteral("网络通畅 · ")));
        QCOMPARE(app.client().text(names::diag::stepDetail(2)), QStringLiteral("出口一致 · 您的专属线路工作正常"));
        QCOMPARE(app.client().text(names::diag::stepDetail(3)), QStringLiteral("域名解析正常"));
        QCOMPARE(app.client().text(names::diag::stepDetail(4)), QStringLiteral("UDP 出口一致 · 视频/实时应用无忧"));
        QCOMPARE(app.client().text(names::diag::summaryText),
                 QStringLiteral("全部通过——线路正常。若仍无法访问，问题大概率在您的本地网络或目标网站。"));
        QVERIFY(!app.client().visible(names::diag::support));
        QCOMPARE(app.client().text(names::diag::recheckText), QStringLiteral("重新体检"));
        QVERIFY(app.client().screenshot(shotPath(env.root(), QStringLiteral("diag-all-passed.png"))));

        // Back to the connection screen; the tunnel is untouched.
        QVERIFY(app.client().click(names::diag::barBack));
        QVERIFY(app.client().waitGone(names::diag::page));
        QCOMPARE(app.status(), QStringLiteral("connected"));
    }

    void movedExitRepairedWithoutDirectThenTicket() {
        // Behind a captive portal the connectivity check fails too, and offers the network guide.
        tavro::test::CoreWorld world;
        QVERIFY2(world.start(buildDir(), kExit, {QStringLiteral("--connectivity"), QStringLiteral("200-page")}),
                 "fake core or development server not ready");
        auto &[env, core, server] = world;
        AppProcess app;
        QVERIFY(app.start(buildDir(), server.url, env.root(), appEnv(server)));
        QVERIFY(app.signIn(kMovedPhone, server.password));
        // The core started after sign-in routes `direct` until a connect.
        QVERIFY(AutomationClient::waitUntil([&] { return !FakeCoreControl::selections(core.journalPath()).isEmpty(); }));

        QVERIFY(app.client().click(names::conn::diagnose));
        QVERIFY(app.client().waitText(names::diag::summaryHeading, QStringLiteral("发现可优化项"), 30000));
        QCOMPARE(app.client().text(names::diag::stepDetail(1)), QStringLiteral("无法访问外网·请检查连接是否开启"));
        QCOMPARE(app.client().text(names::diag::stepDetail(2)), QStringLiteral("出口与分配不符·可一键修复"));
        QCOMPARE(app.client().text(names::diag::rxText(2)), QStringLiteral("出口一致性（TCP）：检测到线路波动，可一键为您恢复"));
        QCOMPARE(app.client().text(names::diag::rxAction(2)), QStringLiteral("一键修复"));
        QCOMPARE(app.client().text(names::diag::rxAction(1)), QStringLiteral("查看怎么办"));
        QVERIFY(app.client().visible(names::diag::support));
        QVERIFY(app.client().screenshot(shotPath(env.root(), QStringLiteral("diag-failures.png"))));

        QVERIFY(app.client().click(names::diag::rxAction(1)));
        QVERIFY(app.client().waitText(names::diag::guideLine(1), QStringLiteral("1. 确认电脑已连上 WiFi 或网线，能正常打开其他网站。"), 20000));
        QTest::qWait(400); // the sheet's rise
        QVERIFY(app.client().screenshot(shotPath(env.root(), QStringLiteral("diag-guide.png"))));
        QVERIFY(app.client().key(QStringLiteral("Escape")));
        QVERIFY(app.client().waitGone(names::diag::guideLine(1)));

        // One-click repair: from here to its message, no `direct` on any core.
        const qint64 begin = QDateTime::currentMSecsSinceEpoch();
        QVERIFY(app.client().click(names::diag::rxAction(2)));
        QVERIFY(AutomationClient::waitUntil([&] {
            return app.client().text(names::snackbar::text).endsWith(QStringLiteral(" · 请点「重新体检」确认"));
        }, 30000));
        QCOMPARE(app.client().text(names::snackbar::text), QStringLiteral("已连接 · 请点「重新体检」确认"));
        // The exit the backend still had on record is put right by the re-heal the client runs.
        QVERIFY(AutomationClient::waitUntil([&] { return env.logText().contains("REHEAL ok"); }, 30000));
        QVERIFY2(app.waitStatus(QStringLiteral("connected")), qPrintable(app.status()));
        const QStringList leaks = directBetween(core.journalPath(), begin, QDateTime::currentMSecsSinceEpoch());
        QVERIFY2(leaks.isEmpty(), qPrintable(leaks.join(QStringLiteral("; "))));
        QVERIFY(FakeCoreControl::selections(core.journalPath()).contains(QStringLiteral("block")));

        // The snack bar floats over the recheck button until it times out.
        QVERIFY(app.client().waitGone(names::snackbar::text, 15000));
        QVERIFY(app.client().click(names::diag::recheck));
        QVERIFY2(app.client().waitText(names::diag::stepDetail(2), QStringLiteral("出口一致 · 您的专属线路工作正常"), 30000),
                 qPrintable(app.client().text(names::diag::stepDetail(2))));
        QVERIFY(app.client().waitText(names::diag::summaryText, QStringLiteral("· 连通性与延迟：无法访问外网·请检查连接是否开启"), 20000));

        // Support: the sheet shows the snapshot; the ticket carries it with the description.
        QVERIFY(app.client().click(names::diag::support));
        QVERIFY(app.client().waitVisible(names::support::submit));
        const QString snapshot = app.client().text(names::support::snapshot);
        const QRegularExpression shape(QStringLiteral(
            "^将附上：\\[环境快照\\] v0\\.1\\.0 \\| 专线 LA-\\d{4} \\| 出口一致 \\| 设备…[0-9a-f-]{8} \\| 体检异常:连通性与延迟$"));
        QVERIFY2(shape.match(snapshot).hasMatch(), qPrintable(snapshot));
        QVERIFY(app.client().type(names::support::description, QStringLiteral("酒店网络打不开网页")));
        QCOMPARE(app.client().text(names::support::counter), QStringLiteral("9/300"));
        QTest::qWait(300);
        QVERIFY(app.client().screenshot(shotPath(env.root(), QStringLiteral("support-sheet.png"))));
        QVERIFY(app.client().click(names::support::submit));
        QVERIFY(app.client().waitText(names::snackbar::text, QStringLiteral("已提交，我们会尽快联系您"), 20000));
        QVERIFY(app.client().waitGone(names::support::submit));
        const QString ticketLine = snapshot.mid(4) + QStringLiteral(" ⏎ 酒店网络打不开网页");
        QVERIFY(AutomationClient::waitUntil([&] { return server.output().contains(QStringLiteral("ticket: ") + ticketLine); }, 5000));
    }
};

QTEST_MAIN(TestE2eDiagnosis)
#include "test_e2e_diagnosis.moc"
