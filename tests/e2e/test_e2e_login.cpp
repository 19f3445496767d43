// End to end: the real executable against the development server, driven through the automation
// channel. Sign in with a demo account, see the four-tab shell; restart signed in, see it at once.
#include "app_harness.h"
#include "automation_client.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QFile>
#include <QImage>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;

// One server and one support directory, the member `env`, serve two runs of the app in turn. The
// first run signs in through the screen and leaves its session in that directory; the second
// starts on the same directory and has to reach the shell without any sign-in step. Giving the
// second run a fresh directory would make it start signed out.
class TestE2eLogin : public QObject {
    Q_OBJECT
    tavro::test::TestEnv env;

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }

    void signInShowsShellAndRestartStaysSignedIn() {
        DevServerProcess server;
        QVERIFY2(server.start(buildDir()), "development server did not start");
        {
            // The block ends the first run's object before the second is created, so the two never
            // share the directory at the same time.
            AppProcess app;
            QVERIFY2(app.start(buildDir(), server.url, env.root()), "app or automation channel did not start");
            QVERIFY(app.client().waitVisible(names::login::page));
            QCOMPARE(app.client().text(names::login::title), QStringLiteral("Tavro Valdor"));
            QCOMPARE(app.client().text(names::login::submit), QStringLiteral("登录"));

            // A wrong token is refused.
            AutomationClient intruder("wrong-token");
            // The port the app listens on is read as decimal text from its support directory;
            // trimmed() removes a trailing line break before the conversion.
            QFile f(env.root() + QStringLiteral("/automation.port"));
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Connecting succeeds even with the wrong token; the refusal arrives as the reply to
            // the first command.
            QVERIFY(intruder.connectTo(quint16(f.readAll().trimmed().toUInt())));
            QCOMPARE(intruder.status().value(QStringLiteral("error")).toString(), QStringLiteral("unauthorized"));

            QVERIFY(app.client().type(names::login::phone, server.phone));
            QVERIFY(app.client().type(names::login::password, server.password));
            QCOMPARE(app.client().text(names::login::phone), server.phone);
            QVERIFY(app.client().click(names::login::submit));

            QVERIFY2(app.client().waitVisible(names::home::shell), "the shell did not appear after signing in");
            // Paired by index with the keys below: keys[2], orders, has to carry labels[2].
            const QStringList labels{QStringLiteral("连接"), QStringLiteral("账户"), QStringLiteral("订单"), QStringLiteral("实名认证")};
            const QStringList keys{QStringLiteral("connection"), QStringLiteral("account"), QStringLiteral("orders"), QStringLiteral("kyc")};
            for (int i = 0; i < 4; ++i)
                QCOMPARE(app.client().text(names::nav::label(keys[i])), labels[i]);
            QVERIFY(app.client().waitVisible(names::conn::page));
            // One reply is kept so that both values describe the same moment. Signing in alone
            // leaves the line unconnected.
            const QJsonObject status = app.client().status();
            QVERIFY(status.value(QStringLiteral("loggedIn")).toBool());
            QCOMPARE(status.value(QStringLiteral("label")).toString(), QStringLiteral("未连接"));

            QVERIFY(app.client().click(names::nav::tab("orders")));
            QVERIFY(app.client().waitVisible(names::orders::page));

            const QString shot = tavro::test::screenshotDir(env.root()) + QStringLiteral("/shell.png");
            QVERIFY(app.client().screenshot(shot));
            QVERIFY(!QImage(shot).isNull());
        }
        {
            AppProcess again; // same support directory: the stored token signs in without the screen
            QVERIFY(again.start(buildDir(), server.url, env.root()));
            QVERIFY2(again.client().waitVisible(names::home::shell), "a signed-in restart did not open the shell");
            // Read once, which is enough because the shell is already visible by then.
            QVERIFY(!again.client().visible(names::login::page));
        }
    }
};

QTEST_GUILESS_MAIN(TestE2eLogin)
#include "test_e2e_login.moc"
