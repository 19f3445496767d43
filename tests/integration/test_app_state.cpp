// The state container with the real backend client against the fake backend: the data providers'
// fetch rules, the invalidation table, the authentication controller and the notification center.
#include "api/api_client.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "platform/platform.h"
#include "service/device_id.h"
#include "service/tray_service.h"
#include "state/app_state.h"
#include "state/auth_controller.h"
#include "state/notif_center.h"
#include "support/test_env.h"
#include "support/wait.h"
#include <QCoro/QCoroTask>
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::errorOf;

namespace {
// Stands in for the system's notifications and keeps each one as "title|body", so tests can count
// them and compare their text.
class RecordingNotifier : public platform::Notifier {
public:
    QCoro::Task<> setup(QString) override { co_return; }
    void show(const QString &title, const QString &body) override { shown << title + QLatin1Char('|') + body; }
    QStringList shown;
};

// The core is never started here: prewarm finds no runnable core quickly and gives up.
AppState::Options optionsFor(const FakeBackend &backend) {
    AppState::Options o;
    o.backendUrl = QUrl(backend.baseUrl());
    o.notifTiming.poll = std::chrono::milliseconds(3600000); // ticks are driven by hand
    return o;
}

// Runs the event loop in slices of up to 20 ms until the condition holds or the time is up. The
// condition is evaluated once more at the end, so a change during the last slice still counts.
// Callers must check the return value, because a timeout raises nothing.
bool settle(const std::function<bool()> &done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

// Inserts the value into the JSON exactly as given. Passing 3 yields a number, while passing "7"
// with its quotes yields a string, which lets the tests send wrongly typed counts.
QByteArray unreadBody(const QByteArray &unread) {
    return QByteArrayLiteral(R"({"ok":true,"msg":"","data":{"unread":)") + unread + QByteArrayLiteral(R"(,"items":[]}})");
}
} // namespace

// Each test builds its own AppState as a local object against a fresh fake backend. The state is
// thus destroyed at the end of the test, before cleanup() removes the server and the environment.
class TestAppState : public QObject {
    Q_OBJECT
    std::unique_ptr<test::TestEnv> env;
    std::unique_ptr<FakeBackend> backend;
    // Shared with the installed platform object, so the test can read what the notification center
    // showed.
    std::shared_ptr<RecordingNotifier> notifier;
    QString phone, password;

    // Puts a valid token pair straight into the state's storage, without a login request. Tests
    // that need a signed-in start call it before they ask for the auth controller and wait for it.
    void signInStore(AppState &state) {
        const auto pair = backend->issueTokens(phone);
        QCoro::waitFor(state.tokenStorage()->saveTokens(pair.first, pair.second));
    }

private slots:
    void init() {
        env = std::make_unique<test::TestEnv>();
        notifier = std::make_shared<RecordingNotifier>();
        // The native platform is kept except for its notifier. It has to be installed before a
        // test creates its AppState.
        auto p = platform::Platform::makeNative();
        p.notifier = notifier;
        platform::Platform::set(p);
        backend = std::make_unique<FakeBackend>();
        QVERIFY(backend->start());
        phone = backend->demoAccounts().first().phone;
        password = backend->demoAccounts().first().password;
        // The tray service is one object for the whole process, so a marker set by an earlier test
        // would otherwise still be there.
        TrayService::instance().setUnread(false);
    }
    void cleanup() {
        backend.reset();
        env.reset();
    }

    void bootstrapReadsTheStore_data() {
        QTest::addColumn<int>("stored"); // 0 nothing, 1 a token, 2 an empty token
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("no token") << 0 << false;
        QTest::newRow("token") << 1 << true;
        // What counts is that a token entry exists, not what it contains.
        QTest::newRow("empty token counts") << 2 << true;
    }
    // The store is filled before the controller is asked for, and the checks wait until loading
    // has ended. The notification center must run exactly when the stored state counts as signed
    // in.
    void bootstrapReadsTheStore() {
        QFETCH(int, stored);
        QFETCH(bool, loggedIn);
        AppState state(optionsFor(*backend));
        if (stored == 1)
            signInStore(state);
        if (stored == 2)
            QCoro::waitFor(state.tokenStorage()->saveTokens(QString(), QString()));
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return !auth->loading(); }));
        QCOMPARE(auth->loggedIn(), loggedIn);
        QCOMPARE(state.notifCenter()->running(), loggedIn);
    }

    // The server's own message has priority. If it is empty, the controller fills in a default
    // that depends on success or failure.
    void loginMessages_data() {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        QTest::newRow("ok without msg") << QByteArray(R"({"ok":true,"msg":"","data":{"access":"a1","refresh":"r1","expires_in":3600,"customer":{}}})")
                                        << true << "登录成功";
        QTest::newRow("failure without msg") << QByteArray(R"({"ok":false,"msg":""})") << false << "登录失败";
        QTest::newRow("failure with msg") << QByteArray(R"({"ok":false,"msg":"密码错误"})") << false << "密码错误";
    }
    void loginMessages() {
        QFETCH(QByteArray, body);
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        AppState state(optionsFor(*backend));
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return !auth->loading(); }));
        // Set only after the start has settled. The answer is fixed by the fault, so the phone and
        // password used below do not matter.
        backend->setFault(QStringLiteral("/api/v1/customer/login"), Fault::rawBody(body));
        const LoginOutcome outcome = QCoro::waitFor(auth->login(QStringLiteral("13800000000"), QStringLiteral("x")));
        QCOMPARE(outcome.ok, ok);
        QCOMPARE(outcome.msg, msg);
        QCOMPARE(auth->loggedIn(), ok);
        QCOMPARE(state.notifCenter()->running(), ok);
        // In the success row the access token from the body must already be stored when login()
        // returns.
        if (ok)
            QCOMPARE(QCoro::waitFor(state.tokenStorage()->readAccess()).value_or(QString()), QStringLiteral("a1"));
    }

    // A missing answer is not turned into a failed outcome with a message. The exception reaches
    // the caller, and the user stays signed out.
    void loginWithoutAnswerReachesCaller() {
        AppState state(optionsFor(*backend));
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return !auth->loading(); }));
        backend->setFault(QStringLiteral("/api/v1/customer/login"), Fault::dropped());
        // errorOf() hands the exception over as a value, so the test can first check that there
        // was one and then look at its type.
        const std::exception_ptr error = QCoro::waitFor(errorOf(auth->login(phone, password))).error;
        QVERIFY(error);
        QVERIFY_THROWS_EXCEPTION(ApiError, std::rethrow_exception(error));
        QVERIFY(!auth->loggedIn());
    }

    void logoutTellsBackendFirstAndKeepsDeviceId() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return auth->loggedIn(); }));
        // Read before signing out, to be compared both with the field in the request and with the
        // value that remains afterwards.
        const QString deviceId = QCoro::waitFor(state.deviceIdStore()->getOrCreateDeviceId());
        QCoro::waitFor(auth->logout());
        const auto logged = backend->requestsTo(QStringLiteral("/api/v1/customer/app/logout_instance"));
        QCOMPARE(logged.size(), 1);
        QVERIFY(logged.first().hasHeader("authorization")); // sent while the token was still stored
        QCOMPARE(logged.first().formValue(QStringLiteral("device_id")), deviceId);
        QVERIFY(!auth->loggedIn());
        QVERIFY(!QCoro::waitFor(state.tokenStorage()->hasToken()));
        QVERIFY(!state.notifCenter()->running());
        // The device id belongs to the installation and not to the session, so the same one must
        // come back after signing out.
        QCOMPARE(QCoro::waitFor(state.deviceIdStore()->getOrCreateDeviceId()), deviceId);
    }

    // Telling the backend is only a courtesy to it: if that request fails, logout() must neither
    // raise an error nor leave the tokens behind.
    void logoutWithoutNetworkStillSignsOut() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return auth->loggedIn(); }));
        backend->setFault(QStringLiteral("/api/v1/customer/app/logout_instance"), Fault::dropped());
        QCoro::waitFor(auth->logout());
        QVERIFY(!auth->loggedIn());
        QVERIFY(!QCoro::waitFor(state.tokenStorage()->hasToken()));
    }

    // Several providers get a 401 at nearly the same time. They must share one refused refresh,
    // and each must still end in an error of its own and not hang.
    void refusedRefreshSignsOutOnceForManyFailures() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return auth->loggedIn(); }));
        // Both kinds of token are made useless, so every fetch gets 401 and the refresh that
        // follows is refused. The log is then cleared to count only what happens from here on.
        backend->expireAccessTokens();
        backend->revokeRefreshTokens();
        backend->clearLog();
        // Three screens' data fail together.
        state.me().watch();
        state.wallet().watch();
        state.quota().watch();
        QVERIFY(settle([&] { return !auth->loggedIn(); }));
        // Waited for separately, because the sign-out can be visible before all three fetches have
        // ended.
        QVERIFY(settle([&] { return state.me().hasError() && state.wallet().hasError() && state.quota().hasError(); }));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/token/refresh")), 1);
        QVERIFY(!state.notifCenter()->running());
        QVERIFY(!QCoro::waitFor(state.tokenStorage()->hasToken()));
    }

    // The same kind of bad answer is treated differently by each provider. A refused profile
    // becomes an error with a default text, a refused quota history becomes an empty series, and
    // orders without data become an empty list.
    void providerFetchRules() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        backend->setFault(QStringLiteral("/api/v1/customer/me"), Fault::rawBody(R"({"ok":false,"msg":""})"));
        backend->setFault(QStringLiteral("/api/v1/customer/quota_history"), Fault::rawBody(R"({"ok":false,"msg":"x"})"));
        backend->setFault(QStringLiteral("/api/v1/customer/orders"), Fault::rawBody(R"({"ok":true,"msg":""})"));
        state.me().watch();
        state.quotaHistory().watch();
        state.orders().watch();
        QVERIFY(settle([&] { return !state.me().fetching() && !state.quotaHistory().fetching() && !state.orders().fetching(); }));
        QCOMPARE(state.me().errorText(), QStringLiteral("Exception: 加载失败"));
        QVERIFY(state.quotaHistory().hasValue());
        QVERIFY(state.quotaHistory().value()->series.isEmpty());
        QVERIFY(state.orders().hasValue());
        QVERIFY(state.orders().value()->empty());
        backend->clearFaults();
        // With the faults gone, invalidating the watched provider must fetch again and replace the
        // earlier error with a value.
        state.me().invalidate();
        QVERIFY(settle([&] { return state.me().hasValue(); }));
        QVERIFY(state.me().value()->phone.has_value());
    }

    // Each event has a fixed list of providers to invalidate, and the order is part of what is
    // tested: the account tab starts with the quota, the account refresh with the profile.
    void refreshTable_data() {
        QTest::addColumn<AppState::Refresh>("event");
        QTest::addColumn<QStringList>("order");
        QTest::newRow("account tab") << AppState::Refresh::AccountTabEntered
                                     << QStringList{"quotaProvider", "walletProvider", "meProvider", "myDeviceProvider"};
        QTest::newRow("account refresh") << AppState::Refresh::AccountRefresh
                                         << QStringList{"meProvider", "walletProvider", "quotaProvider", "myDeviceProvider", "quotaHistoryProvider"};
        QTest::newRow("quota pack") << AppState::Refresh::QuotaPackBought
                                    << QStringList{"quotaProvider", "walletProvider", "quotaHistoryProvider"};
        QTest::newRow("new order closed") << AppState::Refresh::NewOrderClosed << QStringList{"ordersProvider"};
        QTest::newRow("kyc") << AppState::Refresh::KycChanged << QStringList{"kycStatusProvider"};
    }
    void refreshTable() {
        QFETCH(AppState::Refresh, event);
        QFETCH(QStringList, order);
        AppState state(optionsFor(*backend));
        QStringList seen;
        // The providers have different value types, so the list is spelled out with their common
        // base. All seven are connected, which means that an extra invalidation fails the
        // comparison as well as a missing one.
        for (FetchedValueBase *p : std::initializer_list<FetchedValueBase *>{&state.me(), &state.quota(), &state.quotaHistory(), &state.wallet(),
                                                                             &state.myDevice(), &state.orders(), &state.kycStatus()})
            connect(p, &FetchedValueBase::invalidated, this, [&seen, p] { seen << p->name(); });
        state.refresh(event);
        QCOMPARE(seen, order);
    }

    // Signing out clears the session but not these plain values. The tick is raised once from 0,
    // so 1 afterwards shows that it was neither reset nor raised again.
    void plainValuesSurviveSignOut() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        AuthController *auth = state.authController();
        QVERIFY(settle([&] { return auth->loggedIn(); }));
        state.setHomeTab(HomeTab::Orders);
        state.bumpAccountEnterTick();
        state.setPendingAccountAction(QStringLiteral("topup"));
        state.setAvailableUpdate(UpdateInfo{QStringLiteral("9.0.0")});
        QCoro::waitFor(auth->logout());
        QCOMPARE(state.homeTab(), int(HomeTab::Orders));
        QCOMPARE(state.accountEnterTick(), 1);
        QCOMPARE(state.pendingAccountAction(), QStringLiteral("topup"));
        QVERIFY(state.hasAvailableUpdate());
    }

    void notificationRises_data() {
        QTest::addColumn<QList<QByteArray>>("polls");
        QTest::addColumn<QList<int>>("counts");
        QTest::addColumn<int>("notifications");
        QTest::newRow("first poll is silent") << QList<QByteArray>{"3"} << QList<int>{3} << 0;
        // The first poll sets the baseline of 3 silently; the steps from 3 to 4 and from 4 to 6
        // give one notification each, so 2 in all and not one per new item.
        QTest::newRow("each rise once") << QList<QByteArray>{"3", "4", "6"} << QList<int>{3, 4, 6} << 2;
        QTest::newRow("fall is silent") << QList<QByteArray>{"5", "2", "2"} << QList<int>{5, 2, 2} << 0;
        // A real number such as 2.0 is read as 2. A text counts as 0 even if it holds digits, so
        // this row ends in a silent fall from 2 to 0.
        QTest::newRow("real and text") << QList<QByteArray>{"2.0", "\"7\""} << QList<int>{2, 0} << 0;
    }
    // The first value of a row arrives through start(), which makes it the baseline; the others
    // arrive through single ticks that are awaited. This keeps the number of polls exact.
    void notificationRises() {
        QFETCH(QList<QByteArray>, polls);
        QFETCH(QList<int>, counts);
        QFETCH(int, notifications);
        AppState state(optionsFor(*backend));
        signInStore(state);
        NotifCenter *center = state.notifCenter();
        center->start();
        QVERIFY(settle([&] { return center->primed(); })); // the start's own poll
        notifier->shown.clear();
        center->stop();
        center->start();
        center->stop(); // drop the start's poll; the table's polls follow by hand
        for (int i = 0; i < polls.size(); ++i) {
            backend->setFault(QStringLiteral("/api/v1/customer/notifications"), Fault::rawBody(unreadBody(polls[i])));
            if (i == 0) {
                center->start();
                // This wait relies on stop() having cleared the primed flag. Otherwise it would
                // end at once, before the row's first answer is in.
                QVERIFY(settle([&] { return center->primed(); }));
            } else {
                QCoro::waitFor(center->tickTask());
            }
            QCOMPARE(center->unread(), counts[i]);
        }
        QCOMPARE(notifier->shown.size(), notifications);
        // The text is the same for every rise and does not mention the count.
        for (const QString &s : notifier->shown)
            QCOMPARE(s, QStringLiteral("Tavro Valdor|您有新的线路提醒，点击查看。"));
    }

    // Covers two ways to raise a false alarm: a poll without an answer, and a restart after the
    // count has grown.
    void failedPollChangesNothingAndRestartIsSilent() {
        AppState state(optionsFor(*backend));
        signInStore(state);
        NotifCenter *center = state.notifCenter();
        backend->setFault(QStringLiteral("/api/v1/customer/notifications"), Fault::rawBody(unreadBody("3")));
        center->start();
        QVERIFY(settle([&] { return center->primed(); }));
        backend->setFault(QStringLiteral("/api/v1/customer/notifications"), Fault::dropped());
        QCoro::waitFor(center->tickTask());
        // The dropped poll keeps the last known count. Had it fallen to 0, the next good poll
        // would look like a rise.
        QCOMPARE(center->unread(), 3);
        center->stop();
        QCOMPARE(center->unread(), 0);
        backend->setFault(QStringLiteral("/api/v1/customer/notifications"), Fault::rawBody(unreadBody("5")));
        center->start();
        QVERIFY(settle([&] { return center->primed(); }));
        QCOMPARE(center->unread(), 5);
        // The count went from 3 before the stop to 5 after the restart, yet nothing is shown,
        // because the first poll after start() only sets a new baseline.
        QVERIFY(notifier->shown.isEmpty());
    }

    void trayMarkerCountsUpdateOffer() {
        QCoro::waitFor(TrayService::instance().init()); // the marker is only kept once the tray exists
        AppState state(optionsFor(*backend));
        signInStore(state);
        // With zero unread notifications, the update offer is the only thing that can set the
        // marker.
        backend->setFault(QStringLiteral("/api/v1/customer/notifications"), Fault::rawBody(unreadBody("0")));
        state.setAvailableUpdate(UpdateInfo{QStringLiteral("9.0.0")});
        QCoro::waitFor(state.notifCenter()->tickTask());
        QVERIFY(TrayService::instance().hasUnread());
        state.dismissAvailableUpdate();
        // The marker is checked after another poll, which works it out again from the unread count
        // and the offer, now both gone.
        QCoro::waitFor(state.notifCenter()->tickTask());
        QVERIFY(!TrayService::instance().hasUnread());
    }
};

QTEST_GUILESS_MAIN(TestAppState)
#include "test_app_state.moc"
