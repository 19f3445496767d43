// The account screen's view models against the fake backend: each demo account's sections, a
// failing section and its retry, the refresh order, pending actions, and the dialogs, switches and
// devices list and the security log (their requests without an answer are in test_request_guard).
#include "ui/account/account_page_model.h"
#include "ui/account/change_password_model.h"
#include "ui/account/quota_pack_dialog_model.h"
#include "ui/account/renew_controls_model.h"
#include "ui/account/topup_dialog_model.h"
#include "api/token_storage.h"
#include "ui/account/devices_page_model.h"
#include "fake_backend.h"
#include "ui/account/security_log_model.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::waitOrThrow;

namespace {
// 85 % used leaves 15 %, which is why demoAccounts expects the warning for less than 20 % left.
const QString kRunning = QStringLiteral("13800000000"); // standard plan, 85 % used
const QString kNew = QStringLiteral("13800000001");     // no line yet
const QString kLow = QStringLiteral("13800000002");     // balance due, nearly no data

// Runs the event loop by hand until the condition holds or the time is up. A condition that is
// already true returns without handling a single event, so a test waiting for a change must name
// something that is not yet true. The condition is called many times and should have no side
// effects.
bool settle(const std::function<bool()> &done, int ms = 5000) {
    QElapsedTimer t;
    t.start();
    while (!done() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // Asked once more, so a condition met by the last round of events still counts when the time
    // has run out.
    return done();
}
} // namespace

// Each case, and each data row, gets a new backend, state and temporary directory from init. The
// models are locals of the test functions, so they are gone before cleanup destroys the state they
// point to.
class TestAccountModels : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Both pointers borrow from world and are valid only from init until cleanup.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;

    void signIn(const QString &phone) { world->signIn(phone); }
    // Waits for loading to end, not for success: Error and Empty pass as well, which
    // failedSectionRetries and the account without a line depend on. Quota history and device are
    // asked directly, so their fetches have also ended before a test clears the request log and
    // starts counting.
    bool loaded(const AccountPageModel &m) {
        return settle([&] {
            return m.serviceState() != SectionState::Loading && m.meState() != SectionState::Loading && m.walletState() != SectionState::Loading &&
                   !state->quotaHistory().fetching() && !state->myDevice().fetching();
        });
    }

private slots:
    void init() {
        world = std::make_unique<test::SignedIn>();
        AppState::Options o;
        // One hour, far longer than the waits in these tests, so the repeating notification poll
        // does not add requests to the ones being counted.
        o.notifTiming.poll = std::chrono::milliseconds(3600000);
        QVERIFY(world->start(o));
        backend = &world->backend;
        state = world->state.get();
    }
    void cleanup() {
        // SignedIn clears the current AppState if it is this one, then its members go in reverse
        // order: state, backend, temporary directory.
        world.reset();
    }

    void demoAccounts_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<SectionState>("service");
        QTest::addColumn<QString>("warning");
        QTest::addColumn<bool>("dueWarning");
        QTest::addColumn<QString>("plan");
        QTest::addColumn<QString>("balance");
        // Whole amounts are expected without decimals and others with two, as in 102 against
        // 12.50. The plain literals become QString when streamed into the row, which matches the
        // column type.
        QTest::newRow("plan, low data") << kRunning << SectionState::Loaded << "流量剩余不足 20%" << false << "标准版" << "102";
        QTest::newRow("no device") << kNew << SectionState::Empty << "" << false << "—" << "2000";
        QTest::newRow("balance due") << kLow << SectionState::Loaded << "流量即将耗尽" << true << "旗舰版" << "12.50";
    }
    void demoAccounts() {
        QFETCH(QString, phone);
        QFETCH(SectionState, service);
        QFETCH(QString, warning);
        QFETCH(bool, dueWarning);
        QFETCH(QString, plan);
        QFETCH(QString, balance);
        // Tokens are stored before the model exists, so its first fetches already find them.
        signIn(phone);
        AccountPageModel m(state, nullptr);
        QVERIFY(loaded(m));
        QCOMPARE(m.serviceState(), service);
        QCOMPARE(m.quotaWarningText(), warning);
        // Only the presence of the warning is compared; its wording is left open.
        QCOMPARE(!m.dueWarning().isEmpty(), dueWarning);
        QCOMPARE(m.planName(), plan);
        QCOMPARE(m.balanceText(), balance);
        // The chart goes with a loaded service section, so the account without a line must not
        // show one.
        QCOMPARE(m.chartShown(), service == SectionState::Loaded);
        if (service == SectionState::Loaded) {
            QVERIFY(m.serviceTitle().startsWith(QStringLiteral("专线号 LA-")));
            QCOMPARE(m.chartSeries().size(), 30);
            // The last two parts of the address are expected to be masked.
            QVERIFY(m.exitIp().endsWith(QStringLiteral(".*.*")));
            QVERIFY(!m.stableRun().isEmpty());
        }
        QVERIFY(!m.txnRows().isEmpty());
        QCOMPARE(m.statusLabel(), QStringLiteral("未连接"));
    }

    // One section fails on its own; its retry fetches only its provider.
    void failedSectionRetries() {
        signIn(kRunning);
        // Set before the model is built, so the very first wallet fetch meets the 502 while the
        // other paths answer normally.
        backend->setFault(QStringLiteral("/api/v1/customer/wallet"), Fault::html(502));
        AccountPageModel m(state, nullptr);
        QVERIFY(loaded(m));
        QCOMPARE(m.walletState(), SectionState::Error);
        QCOMPARE(m.meState(), SectionState::Loaded);
        QCOMPARE(m.serviceState(), SectionState::Loaded);
        backend->clearFaults();
        // Drops the requests of the first load, so the count of 1 below covers the retry alone.
        backend->clearLog();
        m.retryWallet();
        QVERIFY(settle([&] { return m.walletState() == SectionState::Loaded; }));
        QCOMPARE(backend->requests().size(), 1);
        QCOMPARE(m.balanceText(), QStringLiteral("102"));
    }

    void refreshOrder() {
        signIn(kRunning);
        AccountPageModel m(state, nullptr);
        QVERIFY(loaded(m));
        QStringList order;
        // The values are cast to their common base because a braced list in a range-based for
        // needs one element type.
        for (FetchedValueBase *v : {static_cast<FetchedValueBase *>(&state->me()), static_cast<FetchedValueBase *>(&state->wallet()),
                                    static_cast<FetchedValueBase *>(&state->quota()), static_cast<FetchedValueBase *>(&state->myDevice()),
                                    static_cast<FetchedValueBase *>(&state->quotaHistory())})
            connect(v, &FetchedValueBase::invalidated, this, [&order, v] { order << v->name(); });
        m.refreshData();
        // Compared without running the event loop: the connected lambda runs directly inside each
        // signal, so the order is complete when refreshData returns.
        QCOMPARE(order, (QStringList{"meProvider", "walletProvider", "quotaProvider", "myDeviceProvider", "quotaHistoryProvider"}));
        // While fetching again the sections keep what they showed.
        QCOMPARE(m.walletState(), SectionState::Loaded);
    }

    void pendingActions() {
        signIn(kRunning);
        state->setPendingAccountAction(QStringLiteral("topup"));
        AccountPageModel m(state, nullptr);
        // The model has already taken the action by the time the spy is attached. The spy still
        // sees openDialog because the signal comes later, from the event loop.
        QSignalSpy opened(&m, &AccountPageModel::openDialog);
        QCOMPARE(state->pendingAccountAction(), QString()); // taken at once
        QVERIFY(opened.wait(1000));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.takeFirst().first().toString(), QStringLiteral("topup"));
        // This action is taken like the others but opens no dialog: the next signal to arrive is
        // the one for quota, and the spy holds exactly one.
        state->setPendingAccountAction(QStringLiteral("orders"));
        QCOMPARE(state->pendingAccountAction(), QString());
        state->setPendingAccountAction(QStringLiteral("quota"));
        QVERIFY(opened.wait(1000));
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.takeFirst().first().toString(), QStringLiteral("quota"));
        QVERIFY(!opened.wait(100));
    }

    void topup() {
        signIn(kRunning);
        TopupDialogModel m(state, nullptr);
        QCOMPARE(m.buttonText(), QStringLiteral("充值 ¥500"));
        // Text that is not a number is answered with the minimum-amount message, keeps the dialog
        // open and sends no request.
        m.setCustomText(QStringLiteral("abc"));
        Outcome r = waitOrThrow(m.submitTask());
        QVERIFY(!r.close);
        QCOMPARE(r.text, QStringLiteral("最低充值 ¥10"));
        QCOMPARE(backend->countTo(QStringLiteral("/api/topup_request")), 0);

        // 12.5 is above the minimum of 10, and both the button and the submitted form carry it
        // with two decimals, as 12.50.
        m.setCustomText(QStringLiteral("12.5"));
        QCOMPARE(m.buttonText(), QStringLiteral("充值 ¥12.50"));
        r = waitOrThrow(m.submitTask());
        QVERIFY(r.close);
        QCOMPARE(r.duration, 5000);
        QVERIFY(r.text.startsWith(QStringLiteral("充值申请已提交")));
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/topup_request")).last().formValue("amount"), QStringLiteral("12.50"));

        // Choosing a preset has to clear the custom text, so that the two cannot both claim the
        // amount.
        m.choosePreset(1000);
        QVERIFY(m.customEmpty());
        QVERIFY(!m.submitting());
    }

    void quotaPack_data() {
        QTest::addColumn<QString>("phone");
        QTest::addColumn<bool>("close");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("offerTopup");
        QTest::newRow("bought") << kRunning << true << "加购成功，流量已到账" << false;
        QTest::newRow("balance too low") << kLow << false << "余额不足，请先充值" << true;
    }
    void quotaPack() {
        QFETCH(QString, phone);
        QFETCH(bool, close);
        QFETCH(QString, snack);
        QFETCH(bool, offerTopup);
        signIn(phone);
        // No page model is created here, so the test watches the quota itself: it needs a value to
        // compare with, and the purchase must bring in a new one. The unwatch at the end balances
        // this call.
        state->quota().watch();
        QVERIFY(settle([&] { return state->quota().hasValue(); }));
        const double before = state->quota().value()->quotaTotalMb;
        QuotaPackDialogModel m(state, nullptr);
        // A QCoro task starts running when it is called and stops at its first real wait. Keeping
        // it in a variable lets the next line see the purchase in progress.
        auto task = m.buyTask(QStringLiteral("100g"));
        QCOMPARE(m.buying(), QStringLiteral("100g"));
        const Outcome r = waitOrThrow(std::move(task));
        QVERIFY(!m.busy());
        QCOMPARE(r.close, close);
        QCOMPARE(r.text, snack);
        QCOMPARE(!r.action.isEmpty(), offerTopup);
        // The pack adds 100 × 1024 = 102400 MB. The new total may arrive after the task has ended,
        // so it is waited for.
        if (close)
            QVERIFY(settle([&] { return state->quota().value()->quotaTotalMb == before + 100 * 1024; }));
        state->quota().unwatch();
    }

    void changePassword() {
        signIn(kRunning);
        ChangePasswordModel m(state, nullptr);
        // Five characters are one short of the minimum, and the model refuses them without asking
        // the backend.
        Outcome r = waitOrThrow(m.submitTask(QStringLiteral("x"), QStringLiteral("abcde"), QStringLiteral("abcde")));
        QCOMPARE(m.errorText(), QStringLiteral("新密码至少 6 位"));
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/change_password")), 0);
        // This passes the length check, so the refusal comes from the backend's check of the old
        // password.
        r = waitOrThrow(m.submitTask(QStringLiteral("wrong"), QStringLiteral("newpass1"), QStringLiteral("newpass1")));
        QVERIFY(!r.close);
        QCOMPARE(m.errorText(), QStringLiteral("原密码错误"));
        QVERIFY(!m.busy());
        // The successful change comes last because it replaces the account's password; it also has
        // to clear the error left by the attempt before.
        r = waitOrThrow(m.submitTask(QStringLiteral("demo1234"), QStringLiteral("newpass1"), QStringLiteral("newpass1")));
        QVERIFY(r.close);
        QCOMPARE(r.text, QStringLiteral("密码已更新，请重新登录"));
        QCOMPARE(m.errorText(), QString());
    }

    void autoRenew() {
        signIn(kRunning);
        RenewControlsModel m(state, nullptr);
        QVERIFY(settle([&] { return m.known(); }));
        QVERIFY(m.on());
        // The task is kept so the switch can be checked before the answer arrives: it moves first
        // and is confirmed afterwards.
        auto task = m.toggleTask(false);
        QVERIFY(!m.on()); // at once
        QVERIFY(m.busy());
        QCOMPARE(waitOrThrow(std::move(task)).text, QString());
        QVERIFY(!m.on());
        QCOMPARE(backend->accountState(kRunning).at("auto_renew").get<bool>(), false);
        // With an empty msg in the refusal, the model has to supply its own text.
        backend->setFault(QStringLiteral("/api/v1/customer/auto_renew"),
                          Fault::rawBody(R"({"ok":false,"msg":"","code":"ERR_STATE"})"));
        QCOMPARE(waitOrThrow(m.toggleTask(true)).text, QStringLiteral("设置失败，请重试"));
        QVERIFY(!m.on()); // back to where it was
        QVERIFY(!m.busy());
    }

    void renewUnknownWithoutAnswer() {
        signIn(kRunning);
        backend->setFault(QStringLiteral("/api/v1/customer/auto_renew"), Fault::dropped());
        RenewControlsModel m(state, nullptr);
        // Qt may send a dropped GET a second time by itself.
        QVERIFY(settle([&] { return backend->countTo(QStringLiteral("/api/v1/customer/auto_renew")) >= 1; }));
        // The backend counts a request when it arrives, before the model learns that the
        // connection dropped. The pause gives that failure time to come through.
        QTest::qWait(50);
        QVERIFY(!m.known());
        QCOMPARE(waitOrThrow(m.toggleTask(true)).text, QString()); // not usable while unknown
    }

    void devices() {
        signIn(kRunning);
        DevicesPageModel m(state, nullptr);
        QVERIFY(settle([&] { return !m.loading(); }));
        QCOMPARE(m.error(), QString());
        QCOMPARE(m.list().devices.size(), 3);
        // Three devices are listed but the last is not active and takes no seat, so 2 of 5 are
        // used.
        QCOMPARE(m.seatsHeader(), QStringLiteral("已用 2 / 5 台"));
        QVERIFY(m.seatCircles());
        QCOMPARE(m.circlesFilled(), 2);
        QVERIFY(!m.list().devices.last().active);
        const qint64 mac = m.list().devices.at(1).id;
        QCOMPARE(waitOrThrow(m.removeTask(mac)).text, QStringLiteral("已移除"));
        // The header is part of the condition because loading can be false before the reload has
        // begun. Removing one active device takes the count from 2 to 1.
        QVERIFY(settle([&] { return !m.loading() && m.seatsHeader() == u"已用 1 / 5 台"; }));
        QCOMPARE(backend->requestsTo(QStringLiteral("/api/v1/customer/app_devices/remove")).last().formValue("id"),
                 QString::number(mac));
        // Ids that do not read as a positive number are never sent.
        QCOMPARE(waitOrThrow(m.removeTask(0)).text, QString());
        // Still 1, the removal above: id 0 was stopped in the model.
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/app_devices/remove")), 1);

        backend->setFault(QStringLiteral("/api/v1/customer/app_devices"), Fault::rawBody(R"({"ok":false,"msg":""})"));
        waitOrThrow(m.loadTask());
        QCOMPARE(m.error(), QStringLiteral("加载失败，请重试"));
    }

    void securityLog() {
        signIn(kRunning);
        SecurityLogModel m(state, nullptr);
        QVERIFY(settle([&] { return !m.loading(); }));
        QCOMPARE(m.error(), QString());
        QVERIFY(m.eventList().size() >= 3);
        const QVariantMap first = m.events().first().toMap();
        QCOMPARE(first.value("title").toString(), QStringLiteral("账号登录"));
        QCOMPARE(first.value("icon").toString(), QStringLiteral("login"));
        // The first entry is five hours old, so signIn, which has the backend issue tokens
        // directly, puts no login event at the top.
        QCOMPARE(first.value("time").toString(), QStringLiteral("5小时前"));

        // A successful answer whose data holds no list counts as an empty log, not as an error.
        backend->setFault(QStringLiteral("/api/v1/customer/security_log"), Fault::rawBody(R"({"ok":true,"msg":"","data":{}})"));
        waitOrThrow(m.loadTask());
        QCOMPARE(m.error(), QString());
        QVERIFY(m.events().isEmpty());
    }
};

// Supplies main with an application object, which the event loop and network replies need. The
// .moc include after it is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(TestAccountModels)
#include "test_account_models.moc"
