// The real sign-in screen, gate and shell, loaded offscreen with the real state container against
// the fake backend, driven by objectName lookups and QTest mouse and key events; the window's
// lifecycle as the composition root makes it.
#include "api/token_storage.h"
#include "app/app_lifecycle.h"
#include "fake_backend.h"
#include "recording_notifier.h"
#include "state/app_state.h"
#include "support/snacks.h"
#include "support/test_env.h"
#include "support/window_driver.h"
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;

class TestLoginGate : public QObject, public test::WindowDriver {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    std::unique_ptr<AppState> state;
    std::unique_ptr<QQmlApplicationEngine> engine;
    std::unique_ptr<AppLifecycle> lifecycle;
    std::shared_ptr<test::RecordingNotifier> notifier;

    QString snack() {
        QQuickItem *i = item(QStringLiteral("snackbar-text"));
        return i ? i->property("text").toString() : QString();
    }
    void loadAt(bool signedIn, AppLifecycle::Delays delays = {}) {
        AppState::Options o;
        o.backendUrl = QUrl(backend->baseUrl());
        state = std::make_unique<AppState>(o);
        AppState::setCurrent(state.get());
        if (signedIn) {
            const auto pair = backend->issueTokens(backend->demoAccounts().first().phone);
            QCoro::waitFor(state->tokenStorage()->saveTokens(pair.first, pair.second));
        }
        engine = std::make_unique<QQmlApplicationEngine>();
        engine->addImportPath(QStringLiteral("qrc:/qt/qml"));
        engine->load(QUrl(QStringLiteral("qrc:/qt/qml/TavroValdor/shell/Main.qml")));
        QVERIFY(!engine->rootObjects().isEmpty());
        window = qobject_cast<QQuickWindow *>(engine->rootObjects().first());
        QVERIFY(window);
        lifecycle = std::make_unique<AppLifecycle>(state.get(), window, delays);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

private slots:
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() {
        env = std::make_unique<test::TestEnv>();
        notifier = std::make_shared<test::RecordingNotifier>();
        auto facilities = platform::Platform::makeNative();
        facilities.notifier = notifier;
        platform::Platform::set(facilities);
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
    }
    void cleanup() {
        test::clearSnacks();
        lifecycle.reset();
        engine.reset();
        state.reset();
        backend.reset();
        env.reset();
    }

    void emptyFieldsAskForInput_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<QString>("password");
        QTest::newRow("both empty") << "" << "";
        QTest::newRow("phone of spaces") << "   " << "secret";
        QTest::newRow("no password") << "13800000000" << "";
    }
    void emptyFieldsAskForInput() {
        QFETCH(QString, phone);
        QFETCH(QString, password);
        loadAt(false);
        QVERIFY(waitFor(QStringLiteral("login-page")));
        if (!phone.isEmpty())
            typeInto(QStringLiteral("login-phone"), phone);
        if (!password.isEmpty())
            typeInto(QStringLiteral("login-password"), password);
        click(QStringLiteral("login-submit"));
        QTRY_COMPARE(snack(), QStringLiteral("请输入手机号和密码"));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/login")), 0);
    }

    void signInOpensShellWithOneRequest() {
        loadAt(false);
        QVERIFY(waitFor(QStringLiteral("login-page")));
        const auto account = backend->demoAccounts().first();
        typeInto(QStringLiteral("login-phone"), QStringLiteral("  ") + account.phone + QStringLiteral(" "));
        typeInto(QStringLiteral("login-password"), account.password);
        QCOMPARE(item(QStringLiteral("login-password"))->property("echoMode").toInt(), 2); // hidden behind dots
        click(QStringLiteral("login-eye"));
        QCOMPARE(item(QStringLiteral("login-password"))->property("echoMode").toInt(), 0);
        backend->setFault(QStringLiteral("/api/v1/customer/login"), Fault::delayed(300));
        click(QStringLiteral("login-submit"));
        click(QStringLiteral("login-submit")); // the second tap meets a disabled button
        QVERIFY(waitFor(QStringLiteral("home-shell")));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/login")), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/v1/customer/login")).first().formValue(QStringLiteral("phone")), account.phone);
        QVERIFY(!item(QStringLiteral("login-page")));
        const QStringList labels{QStringLiteral("连接"), QStringLiteral("账户"), QStringLiteral("订单"), QStringLiteral("实名认证")};
        const QStringList keys{QStringLiteral("connection"), QStringLiteral("account"), QStringLiteral("orders"), QStringLiteral("kyc")};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(item(QStringLiteral("nav-%1-label").arg(keys[i]))->property("text").toString(), labels[i]);
        QVERIFY(item(QStringLiteral("connection-page")));
    }

    void rejectedSignInStaysOnTheForm() {
        loadAt(false);
        QVERIFY(waitFor(QStringLiteral("login-page")));
        typeInto(QStringLiteral("login-phone"), backend->demoAccounts().first().phone);
        typeInto(QStringLiteral("login-password"), QStringLiteral(" "));
        click(QStringLiteral("login-submit"));
        // The window's one snack-bar host may still show an earlier case's message: wait for the request.
        QTRY_VERIFY(!backend->requestsTo(QStringLiteral("/api/v1/customer/login")).isEmpty());
        QTRY_VERIFY(!snack().isEmpty());
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/v1/customer/login")).first().formValue(QStringLiteral("password")), QStringLiteral(" "));
        QVERIFY(item(QStringLiteral("login-page")));
        QTRY_VERIFY(item(QStringLiteral("login-submit"))->isEnabled()); // busy left
        QCOMPARE(item(QStringLiteral("login-phone"))->property("text").toString(), backend->demoAccounts().first().phone);
    }

    void signedInStartGoesToShellAndAccountEntryRefreshes() {
        loadAt(true);
        QVERIFY(waitFor(QStringLiteral("home-shell")));
        state->setHomeTab(HomeTab::Connection);
        QStringList seen;
        for (FetchedValueBase *p : std::initializer_list<FetchedValueBase *>{&state->me(), &state->quota(), &state->wallet(), &state->myDevice()})
            connect(p, &FetchedValueBase::invalidated, this, [&seen, p] { seen << p->name(); });
        click(QStringLiteral("nav-account"));
        QTRY_COMPARE(state->homeTab(), int(HomeTab::Account));
        QTRY_VERIFY_WITH_TIMEOUT(item(QStringLiteral("account-page")), 15000);
        QCOMPARE(seen, (QStringList{"quotaProvider", "walletProvider", "meProvider", "myDeviceProvider"}));
        QCOMPARE(state->accountEnterTick(), 1);
        state->setHomeTab(HomeTab::Account); // already there: nothing
        click(QStringLiteral("nav-account"));
        QCOMPARE(state->accountEnterTick(), 1);
        state->setHomeTab(HomeTab::Kyc); // another screen switching tabs
        state->setHomeTab(HomeTab::Account);
        QCOMPARE(state->accountEnterTick(), 2);

        // Signing out from the connection tab brings the sign-in screen back at once.
        state->setHomeTab(HomeTab::Connection);
        click(QStringLiteral("conn-logout"));
        QVERIFY(waitFor(QStringLiteral("login-page")));
    }

    void exitRequestHidesToTrayByDefault() {
        loadAt(false);
        QVERIFY(waitFor(QStringLiteral("login-page")));
        QVERIFY(window->isVisible());
        QVERIFY(!QCoro::waitFor(lifecycle->handleExitRequest()));
        QVERIFY(!window->isVisible());
    }

    // The start-up check, while disconnected, offers a newer build and announces it once.
    void startUpCheckOffersNewerBuild() {
        backend->setUpdate(QStringLiteral("9.0.0"), 1, QByteArray("package"), QStringLiteral("修复若干问题"));
        loadAt(false, AppLifecycle::Delays{std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        QTRY_VERIFY(state->hasAvailableUpdate());
        QCOMPARE(state->availableUpdate()->latest, QStringLiteral("9.0.0"));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/app/version")), 1);
        QCOMPARE(notifier->shown, (QList<QPair<QString, QString>>{{QStringLiteral("Tavro Valdor 有新版本 v9.0.0"), QStringLiteral("修复若干问题")}}));
    }
};

QTEST_MAIN(TestLoginGate)
#include "test_login_gate.moc"
