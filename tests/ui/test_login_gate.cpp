// The real sign-in screen, gate and shell, loaded offscreen with the real state container against
// the fake backend, driven by objectName lookups and QTest mouse and key events; the window's
// lifecycle as the composition root makes it.
#include "api/token_storage.h"
#include "app/app_lifecycle.h"
#include "fake_backend.h"
#include "recording_notifier.h"
#include "state/app_state.h"
#include "support/snacks.h"
#include "support/signed_in.h"
#include "support/window_driver.h"
#include "support/object_names.h"
#include <QQmlApplicationEngine>
#include <QQuickItem>
#include <QQuickStyle>
#include <QQuickWindow>
#include <QtQml/qqmlextensionplugin.h>
#include <QtTest>

// Refers to the statically linked QML plugin by name so that the linker keeps it; otherwise the
// engine could not find the module's types.
Q_IMPORT_QML_PLUGIN(TavroValdorPlugin)

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;

// Each test starts a new backend and state, loads the real window through loadAt, then acts on
// items by object name and checks what is shown against the requests the backend recorded. QObject
// has to stay the first base class, because moc requires it. The window and engine come from
// WindowDriver, while the state belongs to world, so cleanup must take them down in order.
class TestLoginGate : public QObject, public test::WindowDriver {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    // Works on the window and state without owning them, so it must be destroyed before both.
    std::unique_ptr<AppLifecycle> lifecycle;
    // Shared with the platform facilities, so a test can read the notifications that were shown.
    std::shared_ptr<test::RecordingNotifier> notifier;

    // Gives an empty string while the snack bar doesn't exist yet, so tests can poll it.
    QString snack() {
        QQuickItem *i = item(names::snackbar::text);
        return i ? i->property("text").toString() : QString();
    }
    // The state is made current and, if wanted, signed in before the window loads, so the gate
    // finds the session on its first look. The lifecycle comes after loading because it needs the
    // window. The tests begin once the window is exposed, as mouse and key events need that.
    void loadAt(bool signedIn, AppLifecycle::Delays delays = {}) {
        AppState::setCurrent(state);
        if (signedIn)
            world->signIn(backend->demoAccounts().first().phone);
        QVERIFY(loadMainWindow());
        lifecycle = std::make_unique<AppLifecycle>(state, window, delays);
        QVERIFY(QTest::qWaitForWindowExposed(window));
    }

private slots:
    // The style must be chosen before any QML that uses Qt Quick Controls is loaded, so it is set
    // once ahead of all tests.
    void initTestCase() { QQuickStyle::setStyle(QStringLiteral("Material")); }
    void init() {
        world = std::make_unique<test::SignedIn>();
        notifier = std::make_shared<test::RecordingNotifier>();
        // Only the notifier is replaced; the other facilities stay native. The set is installed
        // before the world starts.
        auto facilities = platform::Platform::makeNative();
        facilities.notifier = notifier;
        platform::Platform::set(facilities);
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
    }
    // Goes from user to used: the lifecycle before the engine that holds the window, and the
    // engine before the state its items are bound to.
    void cleanup() {
        test::clearSnacks();
        lifecycle.reset();
        engine.reset();
        world.reset();
    }

    // A phone made only of spaces counts as empty. The password is not trimmed: a single space is
    // sent, as rejectedSignInStaysOnTheForm shows.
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
        QVERIFY(waitFor(names::login::page));
        if (!phone.isEmpty())
            typeInto(names::login::phone, phone);
        if (!password.isEmpty())
            typeInto(names::login::password, password);
        click(names::login::submit);
        QTRY_COMPARE(snack(), QStringLiteral("请输入手机号和密码"));
        // The form refuses by itself, without asking the backend.
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/login")), 0);
    }

    void signInOpensShellWithOneRequest() {
        loadAt(false);
        QVERIFY(waitFor(names::login::page));
        const auto account = backend->demoAccounts().first();
        // The spaces around the number must be gone from the request, which is compared with the
        // bare phone further down.
        typeInto(names::login::phone, QStringLiteral("  ") + account.phone + QStringLiteral(" "));
        typeInto(names::login::password, account.password);
        // The numbers are TextInput's echo modes: 2 is Password, 0 is Normal.
        QCOMPARE(item(names::login::password)->property("echoMode").toInt(), 2); // hidden behind dots
        click(names::login::eye);
        QCOMPARE(item(names::login::password)->property("echoMode").toInt(), 0);
        // Holds the answer back for 300 ms so that the second click falls while the first request
        // is still running.
        backend->setFault(QStringLiteral("/api/v1/customer/login"), Fault::delayed(300));
        click(names::login::submit);
        click(names::login::submit); // the second tap meets a disabled button
        QVERIFY(waitFor(names::home::shell));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/login")), 1);
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/v1/customer/login")).first().formValue(QStringLiteral("phone")), account.phone);
        // The sign-in page must be gone from the window, not merely covered by the shell.
        QVERIFY(!item(names::login::page));
        const QStringList labels{QStringLiteral("连接"), QStringLiteral("账户"), QStringLiteral("订单"), QStringLiteral("实名认证")};
        const QStringList keys{QStringLiteral("connection"), QStringLiteral("account"), QStringLiteral("orders"), QStringLiteral("kyc")};
        for (int i = 0; i < 4; ++i)
            QCOMPARE(item(names::nav::label(keys[i]))->property("text").toString(), labels[i]);
        QVERIFY(item(names::conn::page));
    }

    void rejectedSignInStaysOnTheForm() {
        loadAt(false);
        QVERIFY(waitFor(names::login::page));
        typeInto(names::login::phone, backend->demoAccounts().first().phone);
        // One space passes the empty check, so the refusal has to come from the backend.
        typeInto(names::login::password, QStringLiteral(" "));
        click(names::login::submit);
        // The window's one snack-bar host may still show an earlier case's message: wait for the request.
        QTRY_VERIFY(!backend->requestsTo(QStringLiteral("/api/v1/customer/login")).isEmpty());
        QTRY_VERIFY(!snack().isEmpty());
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/v1/customer/login")).first().formValue(QStringLiteral("password")), QStringLiteral(" "));
        QVERIFY(item(names::login::page));
        QTRY_VERIFY(item(names::login::submit)->isEnabled()); // busy left
        QCOMPARE(item(names::login::phone)->property("text").toString(), backend->demoAccounts().first().phone);
    }

    void signedInStartGoesToShellAndAccountEntryRefreshes() {
        loadAt(true);
        QVERIFY(waitFor(names::home::shell));
        // Starts from another tab, so that the click below is a real entry into the account tab.
        state->setHomeTab(HomeTab::Connection);
        QStringList seen;
        // The four values have different types, so the list names their common base. Listening
        // starts after the shell is up, which keeps start-up activity out of the record.
        for (FetchedValueBase *p : std::initializer_list<FetchedValueBase *>{&state->me(), &state->quota(), &state->wallet(), &state->myDevice()})
            connect(p, &FetchedValueBase::invalidated, this, [&seen, p] { seen << p->name(); });
        click(names::nav::tab("account"));
        QTRY_COMPARE(state->homeTab(), int(HomeTab::Account));
        QTRY_VERIFY_WITH_TIMEOUT(item(names::account::page), 15000);
        // Comparing the whole list checks the order and also that each value was invalidated
        // exactly once.
        QCOMPARE(seen, (QStringList{"quotaProvider", "walletProvider", "meProvider", "myDeviceProvider"}));
        QCOMPARE(state->accountEnterTick(), 1);
        state->setHomeTab(HomeTab::Account); // already there: nothing
        click(names::nav::tab("account"));
        QCOMPARE(state->accountEnterTick(), 1);
        // Entering from code counts like a click: leaving for Kyc and coming back raises the tick
        // from 1 to 2.
        state->setHomeTab(HomeTab::Kyc); // another screen switching tabs
        state->setHomeTab(HomeTab::Account);
        QCOMPARE(state->accountEnterTick(), 2);

        // Signing out from the connection tab brings the sign-in screen back at once.
        state->setHomeTab(HomeTab::Connection);
        click(names::conn::logout);
        QVERIFY(waitFor(names::login::page));
    }

    void exitRequestHidesToTrayByDefault() {
        loadAt(false);
        QVERIFY(waitFor(names::login::page));
        QVERIFY(window->isVisible());
        // A result of false means the application must not quit; the window is hidden instead.
        QVERIFY(!QCoro::waitFor(lifecycle->handleExitRequest()));
        QVERIFY(!window->isVisible());
    }

    // The start-up check, while disconnected, offers a newer build and announces it once.
    void startUpCheckOffersNewerBuild() {
        // The offer has to be in place before loading, since the check starts soon after.
        backend->setUpdate(QStringLiteral("9.0.0"), 1, QByteArray("package"), QStringLiteral("修复若干问题"));
        // Short delays of 50 ms let the check run within the test's waiting time. No one is signed
        // in, so the check doesn't depend on a session.
        loadAt(false, AppLifecycle::Delays{std::chrono::milliseconds(50), std::chrono::milliseconds(50)});
        QTRY_VERIFY(state->hasAvailableUpdate());
        QCOMPARE(state->availableUpdate()->latest, QStringLiteral("9.0.0"));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/app/version")), 1);
        // The title carries the version and the body the release notes. Comparing the full list
        // shows that there was exactly one notification.
        QCOMPARE(notifier->shown, (QList<QPair<QString, QString>>{{QStringLiteral("Tavro Valdor 有新版本 v9.0.0"), QStringLiteral("修复若干问题")}}));
    }
};

// As the test class is declared in this .cpp file, its moc output must be included below it.
QTEST_MAIN(TestLoginGate)
#include "test_login_gate.moc"
