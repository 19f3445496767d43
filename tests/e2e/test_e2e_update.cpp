// End to end: the real executable, copied into a test installation directory, against the
// development server announcing an update. The banner shows on the account tab; "立即更新" →
// confirm → the download dialog (paced download, so its progress is visible) → verification →
// the hand-off runs the Linux updater script, the client really ends, and the updater installs the
// package (a stand-in for the new build) and starts it. Screenshots go to TAVRO_SCREENSHOT_DIR
// when set.
#include "app_harness.h"
#include "automation_client.h"
#include "fake_core_control.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QtTest>
#include <csignal>
#include <unistd.h>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::test::sourceDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::test::FakeCoreEnv;

namespace {
bool writeFile(const QString &path, const QByteArray &data, bool executable = false) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(data) != data.size())
        return false;
    f.close();
    return !executable || f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
}
} // namespace

class TestE2eUpdate : public QObject {
    Q_OBJECT
    QString shotDir;

    void shot(AppProcess &app, const QString &name) {
        QVERIFY2(app.client().screenshot(shotDir + QLatin1Char('/') + name + QStringLiteral(".png")), qPrintable(name));
    }

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
        if (QStandardPaths::findExecutable(QStringLiteral("python3")).isEmpty())
            QSKIP("python3 is needed to build the test package");
    }

    void bannerToHandoffAndRestart() {
        tavro::test::TestEnv env;
        shotDir = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shotDir);
        FakeCoreEnv core(env.root());
        QVERIFY(core.ok());
        QVERIFY(tavro::fakes::addTrayIcons(core.assetsDir()));
        QVERIFY(QDir().mkpath(core.assetsDir() + QStringLiteral("/updater")));
        QVERIFY(QFile::copy(sourceDir() + QStringLiteral("/assets/updater/updater.sh"), core.assetsDir() + QStringLiteral("/updater/updater.sh")));

        // The installation: a copy of the client (the hand-off installs beside the running executable).
        const QString install = env.root() + QStringLiteral("/install");
        QVERIFY(QDir().mkpath(install));
        QVERIFY(QFile::copy(buildDir() + QStringLiteral("/src/app/tavro-valdor"), install + QStringLiteral("/tavro-valdor")));
        QVERIFY(QFile(install + QStringLiteral("/tavro-valdor")).setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));

        // The package: the "new build" leaves a mark when started; some ballast makes the transfer
        // and the check take a visible moment.
        const QString payload = env.root() + QStringLiteral("/payload/TavroValdor");
        QVERIFY(QDir().mkpath(payload));
        QVERIFY(writeFile(payload + QStringLiteral("/tavro-valdor"), "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted.flag\"\n", true));
        QByteArray ballast(8 * 1024 * 1024, '\0');
        QRandomGenerator noise(7); // incompressible, so the package keeps its size in the zip
        for (qsizetype i = 0; i < ballast.size(); ++i)
            ballast[i] = char(noise.bounded(256));
        QVERIFY(writeFile(payload + QStringLiteral("/ballast.bin"), ballast));
        const QString pkg = env.root() + QStringLiteral("/TavroValdor_9.0.0.zip");
        QCOMPARE(QProcess::execute(QStringLiteral("python3"), {QStringLiteral("-m"), QStringLiteral("zipfile"), QStringLiteral("-c"), pkg, payload}), 0);

        DevServerProcess server;
        QVERIFY2(server.start(buildDir(), {QStringLiteral("--update"), QStringLiteral("9.0.0"), QStringLiteral("--update-package"), pkg,
                                           QStringLiteral("--update-notes"), QStringLiteral("修复若干问题，提升连接稳定性"),
                                           QStringLiteral("--download-pace"), QStringLiteral("262144:60")}),
                 "development server did not start");
        AppProcess app;
        app.setExecutable(install + QStringLiteral("/tavro-valdor"));
        QVERIFY2(app.start(buildDir(), server.url, env.root()), "app or automation channel did not start");
        QVERIFY(app.signIn(server.phone, server.password));
        auto &c = app.client();

        // The start-up check (3 s after the gate) finds the update; the banner leads the account tab.
        QVERIFY(c.click(names::nav::tab("account")));
        QVERIFY(AutomationClient::waitUntil([&] { return c.text(names::update::bannerTitle) == QStringLiteral("Tavro Valdor 有新版本 v9.0.0"); }, 20000));
        QCOMPARE(c.text(names::update::bannerNotes), QStringLiteral("修复若干问题，提升连接稳定性"));
        QVERIFY(c.visible(names::update::bannerLater));
        QCOMPARE(c.text(names::update::checkSubtitle), QStringLiteral("当前版本 v0.1.0"));
        shot(app, QStringLiteral("update-banner"));

        QVERIFY(c.click(names::update::bannerNow));
        QVERIFY(c.waitVisible(names::confirm::dialog));
        QCOMPARE(c.text(names::confirm::title), QStringLiteral("升级到 v9.0.0"));
        QCOMPARE(c.text(names::confirm::text), QStringLiteral("修复若干问题，提升连接稳定性\n\n升级将断开当前连接并重启应用。"));
        QCOMPARE(c.text(names::confirm::no), QStringLiteral("取消"));
        shot(app, QStringLiteral("update-confirm"));
        QVERIFY(c.click(names::confirm::yes));

        // About half a second of paced transfer: the dialog shows the share received.
        QVERIFY2(AutomationClient::waitUntil([&] { return c.text(names::update::downloadText).startsWith(QStringLiteral("已下载 ")); }, 10000, 20),
                 qPrintable(c.text(names::update::downloadText)));
        QCOMPARE(c.text(names::update::downloadTitle), QStringLiteral("正在下载更新"));
        shot(app, QStringLiteral("update-download-progress"));
        const qint64 pid = app.pid();

        // Verification, then the hand-off: the core is stopped, the updater started, the client ends.
        QVERIFY2(app.waitForCleanExit(30000), "the client did not end with code 0 after the hand-off");
        QVERIFY(::kill(pid_t(pid), 0) != 0);
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(install + QStringLiteral("/restarted.flag")), 20000);
        QCOMPARE(tavro::test::TestEnv::readFile(install + QStringLiteral("/ballast.bin")).size(), ballast.size());
        const QByteArray log = env.logText();
        QVERIFY2(log.contains("verifying package"), log.right(2000).constData());
        QVERIFY(log.contains("updater started"));
        const QString cache = env.supportDir() + QStringLiteral("/update_cache");
        QVERIFY(tavro::test::TestEnv::readFile(install + QStringLiteral("/updater.log")).contains("installed"));
        QVERIFY(!QFile::exists(cache + QStringLiteral("/updater.sh"))); // the installation's own copy ran
        QVERIFY(QFile::exists(cache + QStringLiteral("/TavroValdor_9.0.0.zip"))); // kept after a hand-off
    }
};

QTEST_MAIN(TestE2eUpdate)
#include "test_e2e_update.moc"
