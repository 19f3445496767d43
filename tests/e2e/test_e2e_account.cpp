// End to end: the real executable against the development server, driven through the automation
// channel. The account tab's main flow (top up, buy a data pack, auto-renew, remove another device,
// change the password and sign in with it, find that sign-in in the security log), then each demo
// account's tab and the loading and error states with an in-process backend whose answers are held
// back or broken. Screenshots of every state land in the test's directory (TAVRO_SCREENSHOT_DIR keeps them).
#include "app_harness.h"
#include "automation_client.h"
#include "fake_backend.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QProcessEnvironment>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::fakes::FakeBackend;
using tavro::fakes::Fault;

namespace {
// Where screenshots go: TAVRO_SCREENSHOT_DIR when set (to look at them), else the test's temporary root.
QString shotPath(const tavro::test::TestEnv &env, const QString &name) {
    const QString dir = tavro::test::screenshotDir(env.root());
    QDir().mkpath(dir);
    return dir + QLatin1Char('/') + name + QStringLiteral(".png");
}

// A client with data directories of its own under `dir`: each demo account signs in from scratch.
QProcessEnvironment ownProfile(const QString &dir) {
    QProcessEnvironment e;
    QDir().mkpath(dir + QStringLiteral("/home"));
    e.insert(QStringLiteral("HOME"), dir + QStringLiteral("/home"));
    e.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + QStringLiteral("/config"));
    e.insert(QStringLiteral("XDG_DATA_HOME"), dir + QStringLiteral("/data"));
    e.insert(QStringLiteral("TAVRO_SUPPORT_DIR"), dir + QStringLiteral("/support"));
    return e;
}
} // namespace

class TestE2eAccount : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }

    void mainFlow() {
        tavro::test::TestEnv env;
        DevServerProcess server;
        QVERIFY2(server.start(buildDir()), "development server did not start");
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, env.root()), "app or automation channel did not start");
        QVERIFY2(app.signIn(server.phone, server.password), "sign-in did not reach the connection screen");
        AutomationClient &c = app.client();

        QVERIFY(c.click(names::nav::tab("account")));
        QVERIFY(c.waitText(names::account::remaining, [](const QString &t) { return t.endsWith(u" GB"); }));
        QVERIFY(c.waitVisible(names::account::chartPlot));
        QCOMPARE(c.text(names::account::quotaWarningText), QStringLiteral("流量剩余不足 20%"));
        QCOMPARE(c.text(names::account::planName), QStringLiteral("标准版"));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("account-loaded"))));
        const QString remainingBefore = c.text(names::account::remaining);

        // Top up with a custom amount: the button shows exactly what is sent.
        QVERIFY(c.press(names::account::topup));
        QVERIFY(c.waitVisible(names::topup::custom));
        QVERIFY(c.call({{"cmd", "get"}, {"name", names::topup::chip(500)}, {"property", "selected"}}).value("value").toBool());
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("dialog-topup-preset"))));
        QVERIFY(c.type(names::topup::custom, QStringLiteral("12.5")));
        QVERIFY(c.waitText(names::topup::dialogPrimary, [](const QString &t) { return t == u"充值 ¥12.50"; }));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("dialog-topup"))));
        QVERIFY(c.click(names::topup::dialogPrimary));
        QVERIFY(c.waitText(names::snackbar::text, [](const QString &t) { return t.startsWith(u"充值申请已提交"); }));
        {
            // Over the tabs the bar floats above the bottom navigation, never on it.
            const auto rects = c.rects();
            const QRectF bar = rects.value(QStringLiteral("snackbar")), nav = rects.value(names::shell::nav);
            QVERIFY(!bar.isEmpty() && !nav.isEmpty());
            QVERIFY2(bar.bottom() <= nav.top(), qPrintable(QStringLiteral("%1 > %2").arg(bar.bottom()).arg(nav.top())));
        }
        QVERIFY(c.waitGone(names::topup::dialog));

        // A data pack from the warning row's "去充值": the remaining data grows by 100 GB.
        QVERIFY(c.press(names::account::recharge));
        QVERIFY(c.waitVisible(names::pack::buy("100g")));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("dialog-pack"))));
        QVERIFY(c.click(names::pack::buy("100g")));
        QVERIFY(c.waitText(names::snackbar::text, [](const QString &t) { return t == u"加购成功，流量已到账"; }));
        QVERIFY(c.waitText(names::account::remaining, [&](const QString &t) { return t != remainingBefore; }));
        QCOMPARE(c.text(names::account::remaining), QStringLiteral("115 GB"));

        // Auto-renew off, then the switch stays off.
        QVERIFY(c.press(names::account::renewSwitch));
        QVERIFY(AutomationClient::waitUntil([&] {
            const QJsonObject r = c.call({{"cmd", "get"}, {"name", names::account::renewSwitch}, {"property", "checked"}});
            return r.value("ok").toBool() && !r.value("value").toBool();
        }));

        // Devices: remove the other active device after confirming.
        QVERIFY(c.press(names::account::seats));
        QVERIFY(c.waitVisible(names::devices::header));
        // This client took a seat when it signed in: three in use, the other two removable.
        QVERIFY(c.waitText(names::devices::used, [](const QString &t) { return t == u"已用 3 / 5 台"; }));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("devices"))));
        QVERIFY(c.click(names::devices::remove("9b1c2d")));
        QVERIFY(c.waitVisible(names::confirm::yes));
        QCOMPARE(c.text(names::confirm::title), QStringLiteral("移除设备"));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("devices-confirm"))));
        QVERIFY(c.click(names::confirm::yes));
        QVERIFY(c.waitText(names::snackbar::text, [](const QString &t) { return t == u"已移除"; }));
        QVERIFY(c.waitText(names::devices::used, [](const QString &t) { return t == u"已用 2 / 5 台"; }));
        QVERIFY(c.waitVisible(names::devices::removed("9b1c2d")));
        QVERIFY(c.click(names::devices::barBack));
        QVERIFY(c.waitVisible(names::account::page));

        // Change the password; the client signs out; the new password signs in.
        QVERIFY(c.press(names::account::changePassword));
        QVERIFY(c.waitVisible(names::password::old));
        QVERIFY(c.type(names::password::old, server.password));
        QVERIFY(c.type(names::password::newPassword, QStringLiteral("newpass1")));
        QVERIFY(c.type(names::password::confirm, QStringLiteral("newpass2")));
        QVERIFY(c.click(names::password::dialogPrimary));
        QVERIFY(c.waitText(names::password::error, [](const QString &t) { return t == u"两次输入的新密码不一致"; }));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("dialog-password"))));
        c.key(QStringLiteral("Backspace"), names::password::confirm);
        QVERIFY(c.type(names::password::confirm, QStringLiteral("1")));
        QVERIFY(c.click(names::password::dialogPrimary));
        QVERIFY(c.waitVisible(names::login::page));
        QVERIFY(c.type(names::login::phone, server.phone));
        QVERIFY(c.type(names::login::password, QStringLiteral("newpass1")));
        QVERIFY(c.click(names::login::submit));
        // The shell comes back on the tab it showed (the account tab).
        QVERIFY(c.waitVisible(names::account::securityLog));

        // The security log lists that sign-in, just now, newer than the password change (the seat
        // this client takes again may be newer still).
        QVERIFY(c.press(names::account::securityLog));
        QVERIFY(c.waitVisible(names::seclog::event(0)));
        QStringList titles;
        for (int i = 0; i < 4; ++i)
            titles << c.text(names::seclog::title(i));
        const int signIn = titles.indexOf(QStringLiteral("账号登录"));
        QVERIFY2(signIn >= 0 && signIn < titles.indexOf(QStringLiteral("密码已修改")), qPrintable(titles.join(u',')));
        QCOMPARE(c.text(names::seclog::time(signIn)), QStringLiteral("刚刚"));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("security-log"))));
    }

    // "导出日志" in the app settings: the place is asked for, the zip is written there with the
    // application log and the snapshot, and the account's phone number is not in it.
    void exportLogsForSupport() {
        tavro::test::TestEnv env;
        FakeBackend backend;
        QVERIFY(backend.start());
        const auto account = backend.demoAccounts().first();
        AppProcess app;
        QVERIFY(app.start(buildDir(), backend.baseUrl(), env.root()));
        QVERIFY(app.signIn(account.phone, account.password));
        AutomationClient &c = app.client();
        QVERIFY(c.click(names::nav::tab("account")));
        QVERIFY(c.waitVisible(names::account::balance));
        const QString zip = env.root() + QStringLiteral("/for-support.zip");
        QVERIFY(c.call({{"cmd", "pickFile"}, {"path", zip}}).value("ok").toBool());
        QVERIFY(c.reveal(names::account::exportLogs));
        QVERIFY(c.click(names::account::exportLogs));
        QVERIFY(c.waitText(names::snackbar::text, [](const QString &t) { return t == u"日志已导出"; }));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("settings-logs-exported"))));
        const QByteArray bytes = tavro::test::TestEnv::readFile(zip);
        QVERIFY(bytes.contains("logs/app.log"));
        QVERIFY(bytes.contains("support-snapshot.txt"));
        QVERIFY(!bytes.contains(account.phone.toUtf8()));
    }

    // Each demo account's tab, and the loading and failed states, against an in-process backend.
    void statesAndDemoAccounts() {
        tavro::test::TestEnv env;
        FakeBackend backend;
        QVERIFY(backend.start());
        const auto accounts = backend.demoAccounts();
        const QStringList shots{QStringLiteral("account-plan-low-data"), QStringLiteral("account-no-device"),
                                QStringLiteral("account-balance-due")};
        for (int i = 0; i < 3; ++i) {
            AppProcess app;
            const QString dir = env.root() + QStringLiteral("/client-%1").arg(i);
            QVERIFY(app.start(buildDir(), backend.baseUrl(), dir, ownProfile(dir)));
            QVERIFY(app.signIn(accounts[i].phone, accounts[i].password));
            AutomationClient &c = app.client();
            QVERIFY(c.click(names::nav::tab("account")));
            QVERIFY(c.waitVisible(names::account::balance));
            if (i == 1) {
                QVERIFY(c.waitVisible(names::account::orderNow));
                QVERIFY(!c.visible(names::account::chart));
            }
            if (i == 2) {
                QVERIFY(c.text(names::account::dueWarningText).startsWith(u"专线将于 "));
                QCOMPARE(c.text(names::account::quotaWarningText), QStringLiteral("流量即将耗尽"));
            }
            QVERIFY(c.waitGone(names::account::planSkeleton));
            AutomationClient::waitUntil([] { return false; }, 400); // the entrance effect
            QVERIFY(c.screenshot(shotPath(env, shots[i])));
            if (i == 2) {
                QVERIFY(c.reveal(names::account::dueWarning));
                QVERIFY(c.screenshot(shotPath(env, QStringLiteral("account-balance-due-wallet"))));
            }
            if (i == 0) {
                // Held-back answers show the skeletons; broken ones the errors with retry.
                backend.setFault(QStringLiteral("/api/v1/customer/quota"), Fault::delayed(4000));
                backend.setFault(QStringLiteral("/api/v1/customer/me"), Fault::delayed(4000));
                backend.setFault(QStringLiteral("/api/v1/customer/wallet"), Fault::delayed(4000));
            }
        }
        // A fresh client while every answer is held back, then while they fail.
        AppProcess app;
        const QString dir = env.root() + QStringLiteral("/client-held");
        QVERIFY(app.start(buildDir(), backend.baseUrl(), dir, ownProfile(dir)));
        QVERIFY(app.signIn(accounts[0].phone, accounts[0].password));
        AutomationClient &c = app.client();
        QVERIFY(c.click(names::nav::tab("account")));
        QVERIFY(c.waitVisible(names::account::serviceSkeleton));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("account-loading"))));
        backend.setFault(QStringLiteral("/api/v1/customer/quota"), Fault::html(502));
        backend.setFault(QStringLiteral("/api/v1/customer/me"), Fault::rawBody(R"({"ok":false,"msg":""})"));
        backend.setFault(QStringLiteral("/api/v1/customer/wallet"), Fault::dropped());
        QVERIFY(c.press(names::account::refresh));
        QVERIFY(c.waitVisible(names::account::serviceError));
        QVERIFY(c.waitVisible(names::account::walletError));
        QVERIFY(c.screenshot(shotPath(env, QStringLiteral("account-error"))));
        backend.clearFaults();
        // A busy machine can still be laying the list out when the first tap lands: tap again while
        // the error row stays.
        bool remaining = false;
        for (int tap = 0; tap < 3 && !remaining; ++tap) {
            if (c.visible(names::account::serviceErrorRetry))
                c.click(names::account::serviceErrorRetry);
            remaining = c.waitVisible(names::account::remaining, 6000);
        }
        QVERIFY(remaining);
        QVERIFY(c.press(names::account::walletErrorRetry));
        QVERIFY(c.waitVisible(names::account::balance));
    }
};

QTEST_MAIN(TestE2eAccount)
#include "test_e2e_account.moc"
