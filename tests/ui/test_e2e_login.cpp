// End to end: the real executable against the development server, driven through the automation
// channel. Sign in with a demo account, see the four-tab shell; restart signed in, see it at once.
#include "automation_client.h"
#include "support/test_env.h"
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

using tavro::fakes::AutomationClient;

namespace {
// Empty when the variable is unset; initTestCase then skips the run before either executable path
// is built from it.
QString buildDir() { return qEnvironmentVariable("TAVRO_BUILD_DIR"); }

// Owns the development server process. start() returns true only once the address and one demo
// account have been read from its output; the destructor stops the process.
struct DevServer {
    QProcess process;
    QString url;
    QString phone;
    QString password;

    bool start() {
        process.setProgram(buildDir() + QStringLiteral("/tools/devserver/tavro-devserver"));
        // Port 0 leaves the choice of port to the server side, so the address has to be learned
        // from what it prints.
        process.setArguments({QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--quiet")});
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        QByteArray out;
        // Matches an indented "phone / password" line with more text or a space after the
        // password: "  100 / abc  demo" gives 100 and abc.
        const QRegularExpression account(QStringLiteral("^\\s+(\\S+) / (\\S+)\\s"));
        return AutomationClient::waitUntil([&] {
            // Each read returns only new bytes, so they are gathered in out and the whole text is
            // scanned again on every poll.
            out += process.readAllStandardOutput();
            for (const QByteArray &raw : out.split('\n')) {
                const QString line = QString::fromUtf8(raw);
                // The prefix is 18 characters long, hence mid(18).
                if (line.startsWith(QLatin1String("TAVRO_BACKEND_URL=")))
                    url = line.mid(18).trimmed();
                const auto m = account.match(line);
                // Keeps the first account listed; later matches and repeated scans leave it alone.
                if (m.hasMatch() && phone.isEmpty()) {
                    phone = m.captured(1);
                    password = m.captured(2);
                }
            }
            return !url.isEmpty() && !phone.isEmpty();
        }, 15000);
    }
    ~DevServer() {
        // Asks the server to stop first and kills it only if it is still there after three
        // seconds.
        process.terminate();
        if (!process.waitForFinished(3000))
            process.kill();
    }
};

struct App {
    QProcess process;
    QString portFile;
    // Must stay declared before client, which is initialised from it. Each App draws a new random
    // token, so a restarted app does not share the previous one's.
    QByteArray token = QByteArrayLiteral("e2e-") + QByteArray::number(QRandomGenerator::global()->generate64(), 16);
    AutomationClient client{token};

    bool start(const QString &backendUrl, const QString &root) {
        portFile = root + QStringLiteral("/automation.port");
        // Both launches in the test use the same root. A port file left by the first would
        // otherwise be read at once and send the client to a process that has gone.
        QFile::remove(portFile);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("TAVRO_BACKEND_URL"), backendUrl);
        env.insert(QStringLiteral("TAVRO_AUTOMATION_TOKEN"), QString::fromUtf8(token));
        env.insert(QStringLiteral("TAVRO_AUTOMATION_PORT_FILE"), portFile);
        process.setProcessEnvironment(env);
        process.setProgram(buildDir() + QStringLiteral("/src/app/tavro-valdor"));
        process.setArguments({QStringLiteral("--automation")});
        // Sends the app's error output to the test's own, so its messages appear in the test log.
        process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process.start();
        if (!process.waitForStarted(10000))
            return false;
        // Zero means "not ready yet": a file that is missing, empty or not a number leaves the
        // port at 0 and the polling goes on for up to 20 seconds.
        quint16 port = 0;
        const bool ready = AutomationClient::waitUntil([&] {
            QFile f(portFile);
            if (f.open(QIODevice::ReadOnly))
                port = quint16(f.readAll().trimmed().toUInt());
            return port != 0;
        }, 20000);
        return ready && client.connectTo(port);
    }
    bool waitVisible(const QString &name, int ms = 15000) {
        return AutomationClient::waitUntil([&] { return client.visible(name); }, ms);
    }
    ~App() {
        // Ends the app without a normal shutdown, so the restart check also relies on the sign-in
        // having been stored by then. The wait lets the process go before the next one starts.
        process.kill();
        process.waitForFinished(3000);
    }
};
} // namespace

class TestE2eLogin : public QObject {
    Q_OBJECT
    tavro::test::TestEnv env;

private slots:
    void initTestCase() {
        // A skip in initTestCase skips the tests of the whole class.
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }

    void signInShowsShellAndRestartStaysSignedIn() {
        // Declared outside both blocks so that one server outlives the two app runs; the second
        // run signs in against the same server that served the first.
        DevServer server;
        QVERIFY2(server.start(), "development server did not start");
        {
            // The inner block ends this app through its destructor before the restart below.
            App app;
            QVERIFY2(app.start(server.url, env.root()), "app or automation channel did not start");
            QVERIFY(app.waitVisible(QStringLiteral("login-page")));
            QCOMPARE(app.client.text(QStringLiteral("login-title")), QStringLiteral("Tavro Valdor"));
            QCOMPARE(app.client.text(QStringLiteral("login-submit")), QStringLiteral("登录"));

            // A wrong token is refused.
            AutomationClient intruder("wrong-token");
            QFile f(app.portFile);
            QVERIFY(f.open(QIODevice::ReadOnly));
            // Connecting succeeds even with the wrong token; the refusal comes in the reply to the
            // first request.
            QVERIFY(intruder.connectTo(quint16(f.readAll().trimmed().toUInt())));
            QCOMPARE(intruder.status().value(QStringLiteral("error")).toString(), QStringLiteral("unauthorized"));

            QVERIFY(app.client.type(QStringLiteral("login-phone"), server.phone));
            QVERIFY(app.client.type(QStringLiteral("login-password"), server.password));
            QCOMPARE(app.client.text(QStringLiteral("login-phone")), server.phone);
            QVERIFY(app.client.click(QStringLiteral("login-submit")));

            QVERIFY2(app.waitVisible(QStringLiteral("home-shell")), "the shell did not appear after signing in");
            const QStringList labels{QStringLiteral("连接"), QStringLiteral("账户"), QStringLiteral("订单"), QStringLiteral("实名认证")};
            const QStringList keys{QStringLiteral("connection"), QStringLiteral("account"), QStringLiteral("orders"), QStringLiteral("kyc")};
            // The two lists are parallel: keys[i] builds the object name, for example
            // "nav-connection-label", and labels[i] is its expected text.
            for (int i = 0; i < 4; ++i)
                QCOMPARE(app.client.text(QStringLiteral("nav-%1-label").arg(keys[i])), labels[i]);
            QVERIFY(app.waitVisible(QStringLiteral("connection-page")));
            const QJsonObject status = app.client.status();
            QVERIFY(status.value(QStringLiteral("loggedIn")).toBool());
            QCOMPARE(status.value(QStringLiteral("label")).toString(), QStringLiteral("未连接"));

            QVERIFY(app.client.click(QStringLiteral("nav-orders")));
            QVERIFY(app.waitVisible(QStringLiteral("orders-page")));

            const QString shot = env.root() + QStringLiteral("/shell.png");
            QVERIFY(app.client.screenshot(shot));
            // QImage is null if the file is missing or cannot be decoded, so this proves that a
            // readable picture was written.
            QVERIFY(!QImage(shot).isNull());
        }
        {
            App again; // same support directory: the stored token signs in without the screen
            QVERIFY(again.start(server.url, env.root()));
            QVERIFY2(again.waitVisible(QStringLiteral("home-shell")), "a signed-in restart did not open the shell");
            // Checked only after the shell is visible, when the choice between login screen and
            // shell has been made.
            QVERIFY(!again.client.visible(QStringLiteral("login-page")));
        }
    }
};

// No GUI application is needed here, since the interface runs in the child process.
QTEST_GUILESS_MAIN(TestE2eLogin)
#include "test_e2e_login.moc"
