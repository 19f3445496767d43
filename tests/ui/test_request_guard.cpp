// The one no-answer rule: the kit's helper against the fake backend's faults, then every screen
// action that can meet no answer, each driven through its real view model with its path made to
// drop the connection: the busy or loading state ends and the screen says so.
#include "api/api_client.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "fake_backend.h"
#include "memory_secure_store.h"
#include "model/customer.h"
#include "platform/file_picker.h"
#include "platform/platform.h"
#include "scripted_file_picker.h"
#include "state/app_state.h"
#include "support/signed_in.h"
#include "support/test_env.h"
#include "support/wait.h"
#include "ui/account/change_password_model.h"
#include "ui/account/quota_pack_dialog_model.h"
#include "ui/account/renew_controls_model.h"
#include "ui/account/topup_dialog_model.h"
#include "ui/account/devices_page_model.h"
#include "ui/account/security_log_model.h"
#include "ui/auth/login_page_model.h"
#include "ui/auth/register_page_model.h"
#include "ui/diagnosis/support_sheet_model.h"
#include "ui/kit/request_guard.h"
#include "ui/kyc/kyc_page_model.h"
#include "ui/messages/notifications_page_model.h"
#include "ui/orders/new_order_page_model.h"
#include "ui/orders/order_detail_page_model.h"
#include "ui/orders/order_request.h"
#include "ui/orders/orders_page_model.h"
#include "ui/orders/submit_payment_page_model.h"
#include <QPointer>
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::waitOrThrow;

namespace {
// The smallest view model that follows the rule: busy while the request runs, then either the
// customer's name or the no-answer text.
class ProbeModel : public QObject {
    Q_OBJECT
public:
    // Keeps a reference only, so the CustomerApi has to outlive the model and its running request.
    // The tests below declare the api first for this reason.
    explicit ProbeModel(CustomerApi &api) : m_api(api) {}
    bool busy = false;
    QString name;
    QString error;
    // Ends in one of three ways: no answer puts the general text in error, a good answer fills
    // name, and an answer that reports a failure puts its own message in error. If the model was
    // deleted meanwhile, nothing is written.
    QCoro::Task<> load() {
        // Taken before the wait, because the coroutine can outlive the model. QPointer turns null
        // when the object is deleted, whereas "this" would dangle.
        QPointer self(this);
        // Raises the flag now and lowers it when the coroutine ends, by whichever return. Each
        // change emits the signal, which makes two per load.
        BusyScope scope(this, &ProbeModel::busy, &ProbeModel::busyChanged);
        const auto answer = co_await awaitAnswer(m_api.me());
        // Must stay the first thing after the wait: name, error and even a plain member read would
        // touch freed memory if the screen has been closed.
        if (!self)
            co_return;
        if (!answer)
            error = answer.noAnswer;
        else if ((*answer).ok())
            name = (*answer).data()->name.value_or(QString());
        else
            error = (*answer).msg();
    }
signals:
    void busyChanged();

private:
    CustomerApi &m_api;
};

const QString kRunning = QStringLiteral("13800000000");     // standard plan, three devices
const QString kNewCustomer = QStringLiteral("13800000001"); // no orders, nothing submitted for identity
const QString kLow = QStringLiteral("13800000002");         // two unread notifications
const QString kHardware = QStringLiteral("13800000004");    // an order in every status

// What a screen shows once its action has ended.
struct Seen {
    // Starts as true, so a driver that forgets to report fails the final check instead of passing
    // by default.
    bool busy = true; // its busy or loading flag
    QString text;     // its message, snack bar or error state
};
} // namespace

// A row's action: drives one screen to the end of its request and reports what it shows.
class TestRequestGuard;
using Drive = void (TestRequestGuard::*)(Seen &);
// Lets a pointer to a driver be stored in a test table column and fetched again.
Q_DECLARE_METATYPE(Drive)

class TestRequestGuard : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Both pointers borrow from world and are valid from init to cleanup only.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;
    // Shared with the platform layer, so that a test can set which file the next pick returns.
    std::shared_ptr<fakes::ScriptedFilePicker> picker;

    // The fault applies to one path, and other requests still get through. Drivers that need a
    // loaded screen first therefore call this after the load when both use the same path.
    void drop(const QString &path) { backend->setFault(path, Fault::dropped()); }

    // ---- the screens' actions, each with its path dropping the connection

    void signIn(Seen &seen) {
        drop(QStringLiteral("/api/v1/customer/login"));
        LoginPageModel m;
        m.setPhone(kRunning);
        m.setPassword(QStringLiteral("demo1234"));
        const Outcome o = waitOrThrow(m.signInTask());
        seen = {m.busy(), o.text};
        QCOMPARE(m.phone(), kRunning); // the form stays filled in
    }
    void registration(Seen &seen) {
        drop(QStringLiteral("/api/v1/customer/register"));
        RegisterPageModel m;
        m.setName(QStringLiteral("张三"));
        m.setPhone(QStringLiteral("13900000000"));
        m.setPassword(QStringLiteral("secret"));
        m.setAgreed(true);
        const Outcome o = waitOrThrow(m.submitTask());
        seen = {m.busy(), o.text};
        // The button can be used again, so the same form can be sent once more.
        QVERIFY(m.canSubmit());
    }
    void activate(Seen &seen) {
        world->signIn(kHardware);
        drop(QStringLiteral("/api/v1/customer/activate"));
        OrdersPageModel vm(state, nullptr);
        const Outcome o = waitOrThrow(vm.activateTask());
        seen = {vm.activating(), o.text};
    }
    void orderDetail(Seen &seen) {
        world->signIn(kHardware);
        // The number is part of the path, so it has to be known before the fault can be set.
        const QString no = backend->orderNos(kHardware).at(0);
        drop(QStringLiteral("/api/v1/customer/orders/") + no);
        OrderDetailPageModel m(state, nullptr);
        m.setOrderNo(no);
        waitOrThrow(m.loadTask());
        seen = {m.loading(), m.errorText()};
    }
    // The payment page's two reads; its retry reads again and recovers.
    void paymentRead(Seen &seen, bool wallet) {
        world->signIn(kNewCustomer);
        // This customer starts without orders, so one is created through the API while nothing is
        // set to fail yet.
        const auto r = waitOrThrow(state->customerApi().createOrder(QStringLiteral("app_std"), QStringLiteral("monthly")));
        const QString no = QString::fromStdString(r.data()->at("order_no").get<std::string>());
        // Only one of the two reads loses its answer. The other succeeds, which shows that a
        // single missing answer is enough to put the page in its error state.
        drop(wallet ? QStringLiteral("/api/v1/customer/wallet") : QStringLiteral("/api/v1/customer/orders/") + no);
        SubmitPaymentPageModel vm(state, nullptr);
        vm.setOrderNo(no);
        vm.setTier(QStringLiteral("app_std"));
        waitOrThrow(vm.loadTask());
        seen = {vm.loading(), vm.errorText()};
        backend->clearFaults();
        // The same model is loaded again, so this also proves that the earlier error is cleared
        // and that no half-loaded state blocks the button.
        waitOrThrow(vm.loadTask());
        QCOMPARE(vm.errorText(), QString());
        QVERIFY(vm.buttonEnabled());
    }
    // A driver takes nothing but the Seen it fills, so this wrapper and the next fix the choice of
    // read. devicesLoad and securityLog do the same for reload.
    void paymentOrderRead(Seen &seen) { paymentRead(seen, false); }
    void paymentWalletRead(Seen &seen) { paymentRead(seen, true); }
    void newOrder(Seen &seen) {
        world->signIn(kNewCustomer);
        drop(QStringLiteral("/api/v1/customer/new_order"));
        NewOrderPageModel vm(state, nullptr);
        const Outcome o = waitOrThrow(vm.submitTask());
        seen = {vm.submitting(), o.text};
        // The page stays open, because it cannot tell whether the order was created.
        QVERIFY(!o.close);
    }
    void payment(Seen &seen) {
        world->signIn(kHardware);
        SubmitPaymentPageModel vm(state, nullptr);
        vm.setOrderNo(backend->orderNos(kHardware).at(6)); // lite, monthly, within the balance
        vm.setTier(QStringLiteral("lite"));
        // Loading comes first: paying needs the balance and the total that this reads.
        waitOrThrow(vm.loadTask());
        // "lite" is hardware, and the payment is refused locally unless name, phone and address
        // are filled in. Without these three lines no request would be sent and there would be
        // nothing to drop.
        vm.setShipName(QStringLiteral("王工"));
        vm.setShipPhone(QStringLiteral("13900001234"));
        vm.setShipAddress(QStringLiteral("深圳市南山区科技园"));
        drop(QStringLiteral("/api/v1/customer/pay_order_with_balance"));
        // Attached after the load, so that it counts only what the payment itself causes.
        QSignalSpy ordersDropped(&state->orders(), &FetchedValueBase::invalidated);
        const Outcome o = waitOrThrow(vm.payTask());
        seen = {vm.paying(), o.text};
        QVERIFY(!o.close);
        QCOMPARE(ordersDropped.size(), 1); // the payment may have gone through: the list is fetched again
        // The user may try again, although the outcome of the first try is unknown.
        QVERIFY(vm.buttonEnabled());
    }
    void identityUpload(Seen &seen) {
        world->signIn(kNewCustomer);
        const QString file = world->env.root() + QStringLiteral("/a.jpg");
        QFile f(file);
        // The file needs a size but no real picture: resize extends it to 2048 bytes without
        // writing any image data.
        QVERIFY(f.open(QIODevice::WriteOnly) && f.resize(2048));
        f.close();
        // The model asks the platform for a file, and the scripted picker returns this one without
        // opening a dialog.
        picker->next = file;
        drop(QStringLiteral("/api/v1/customer/kyc/upload"));
        KycPageModel model(state, nullptr);
        const Outcome o = waitOrThrow(model.uploadTask());
        seen = {model.busy(), o.text};
    }
    void identitySubmit(Seen &seen) {
        world->signIn(kNewCustomer);
        drop(QStringLiteral("/api/v1/customer/kyc/submit"));
        KycPageModel model(state, nullptr);
        model.setIndividual(true);
        model.setPledged(true);
        const Outcome o = waitOrThrow(model.submitTask());
        seen = {model.busy(), o.text};
    }
    void notificationsLoad(Seen &seen) {
        world->signIn(kLow);
        // The model starts loading when it is constructed, so the fault has to be in place before
        // that.
        drop(QStringLiteral("/api/v1/customer/notifications"));
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        seen = {m.loading(), m.error()};
    }
    void notificationsMarkRead(Seen &seen) {
        world->signIn(kLow);
        // Marking as read has a path of its own, so this fault leaves the list's first load alone,
        // as the empty error below confirms.
        drop(QStringLiteral("/api/v1/customer/notifications/read"));
        NotificationsPageModel m(state, true, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        QCOMPARE(m.error(), QString());
        const Outcome o = waitOrThrow(m.markReadTask(QStringLiteral("all")));
        seen = {m.loading(), o.text};
        QCOMPARE(m.unread(), 2); // the list stays as it was
    }
    void topup(Seen &seen) {
        world->signIn(kRunning);
        drop(QStringLiteral("/api/topup_request"));
        TopupDialogModel m(state, nullptr);
        m.choosePreset(1000);
        const Outcome o = waitOrThrow(m.submitTask());
        seen = {m.submitting(), o.text};
        QVERIFY(!o.close);
    }
    void dataPack(Seen &seen) {
        world->signIn(kRunning);
        drop(QStringLiteral("/api/v1/customer/quota_pack"));
        QuotaPackDialogModel m(state, nullptr);
        const Outcome o = waitOrThrow(m.buyTask(QStringLiteral("100g")));
        seen = {m.busy(), o.text};
        QVERIFY(!o.close);
        QCOMPARE(o.action, QString()); // no top-up offered
    }
    void password(Seen &seen) {
        world->signIn(kRunning);
        drop(QStringLiteral("/api/v1/customer/change_password"));
        ChangePasswordModel m(state, nullptr);
        const Outcome o = waitOrThrow(m.submitTask(QStringLiteral("demo1234"), QStringLiteral("newpass1"), QStringLiteral("newpass1")));
        // This screen keeps its failure in the model, so the text is read from there and not from
        // the Outcome as in most drivers.
        seen = {m.busy(), m.errorText()};
        QVERIFY(!o.close);
    }
    void renew(Seen &seen) {
        world->signIn(kRunning);
        RenewControlsModel m(state, nullptr);
        // The switch must have learned its real state first. Otherwise the check that it returns
        // to "on" would say nothing.
        QVERIFY(QTest::qWaitFor([&] { return m.known(); }));
        QVERIFY(m.on());
        drop(QStringLiteral("/api/v1/customer/auto_renew"));
        const Outcome o = waitOrThrow(m.toggleTask(false));
        seen = {m.busy(), o.text};
        QVERIFY(m.on()); // back to where it was
    }
    // A list screen that loaded, then its retry without an answer.
    template <typename Model>
    void reload(Seen &seen, const QString &path) {
        world->signIn(kRunning);
        Model m(state, nullptr);
        // The constructor's own load has to finish before the fault is set, so the error seen
        // belongs to the retry on a screen that already holds a list.
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        drop(path);
        waitOrThrow(m.loadTask());
        seen = {m.loading(), m.error()};
    }
    void devicesLoad(Seen &seen) { reload<DevicesPageModel>(seen, QStringLiteral("/api/v1/customer/app_devices")); }
    void securityLog(Seen &seen) { reload<SecurityLogModel>(seen, QStringLiteral("/api/v1/customer/security_log")); }
    void deviceRemoval(Seen &seen) {
        world->signIn(kRunning);
        DevicesPageModel m(state, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !m.loading(); }));
        drop(QStringLiteral("/api/v1/customer/app_devices/remove"));
        // Index 1 is the second of this customer's three devices.
        const Outcome o = waitOrThrow(m.removeTask(m.list().devices.at(1).id));
        seen = {m.loading(), o.text};
        QCOMPARE(m.list().devices.size(), 3); // nothing loaded again
    }
    void supportTicket(Seen &seen) {
        world->signIn(kRunning);
        SupportSheetModel vm(state, nullptr);
        // The sheet has to be prepared before it can be submitted, and this step must succeed, so
        // the fault is set only afterwards.
        QVERIFY(waitOrThrow(vm.prepareWith({})).ok);
        vm.setDescription(QStringLiteral("打不开网页"));
        drop(QStringLiteral("/api/ticket"));
        const Outcome o = waitOrThrow(vm.submitTask());
        seen = {vm.submitting(), o.text};
        QVERIFY(!o.close);
        QCOMPARE(vm.description(), QStringLiteral("打不开网页")); // kept for another try
    }

private slots:
    void init() {
        world = std::make_unique<test::SignedIn>();
        platform::Platform::set(platform::Platform::makeNative());
        AppState::Options o;
        // 3,600,000 ms is one hour, so no background poll for notifications falls into a test and
        // disturbs the faults or the counts.
        o.notifTiming.poll = std::chrono::milliseconds(3600000);
        // If the start fails, init ends here with the pointers below unset, and Qt Test does not
        // run the test function.
        QVERIFY(world->start(o));
        backend = &world->backend;
        state = world->state.get();
        AppState::setCurrent(state); // sign-in and registration follow the process's container
        // A new picker for each test, so a file chosen in one test does not carry over to the
        // next.
        picker = std::make_shared<fakes::ScriptedFilePicker>();
        platform::setFilePicker(picker);
    }
    void cleanup() {
        // Takes the scripted picker out of the process-wide setting, which would otherwise keep it
        // beyond the test.
        platform::setFilePicker({});
        world.reset();
    }

    // ---- the kit's rule

    void noAnswerEndsBusy_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("name");
        QTest::newRow("answered") << "" << "" << "张三";
        QTest::newRow("dropped") << "dropped" << kNoAnswerText << "";
        QTest::newRow("hung") << "hung" << kNoAnswerText << "";
        QTest::newRow("cut short") << "truncated" << kNoAnswerText << "";
        // A 502 page is still an answer, so the general text must not appear. Both expected
        // columns are empty because the test has a branch of its own for this row.
        QTest::newRow("HTML error page") << "html" << "" << "";
        QTest::newRow("token store unreadable") << "store" << kNoAnswerText << "";
    }
    // Builds its own client instead of using the world's, which allows short timings and a token
    // store that can be made to fail. The request still goes to the world's backend.
    void noAnswerEndsBusy() {
        QFETCH(QString, fault);
        QFETCH(QString, error);
        QFETCH(QString, name);
        auto store = std::make_shared<fakes::MemorySecureStore>();
        const QString phone = backend->demoAccounts().first().phone;
        // Real tokens for a demo account, so that the "answered" row is accepted and returns a
        // customer.
        const auto [at, rt] = backend->issueTokens(phone);
        store->values.insert(QStringLiteral("tavro_access_token"), at);
        store->values.insert(QStringLiteral("tavro_refresh_token"), rt);
        // The short timings let the "hung" row end quickly instead of holding up the run.
        ApiClient client(std::make_shared<TokenStorage>(store), [] {},
                         ApiClient::Timing{std::chrono::milliseconds(2000), std::chrono::milliseconds(300)},
                         QUrl(backend->baseUrl()));
        CustomerApi api(client);
        const QString path = QStringLiteral("/api/v1/customer/me");
        if (fault == QLatin1String("dropped"))
            backend->setFault(path, Fault::dropped());
        else if (fault == QLatin1String("hung"))
            backend->setFault(path, Fault::hung());
        else if (fault == QLatin1String("truncated"))
            backend->setFault(path, Fault::truncated());
        else if (fault == QLatin1String("html"))
            backend->setFault(path, Fault::html(502));
        else if (fault == QLatin1String("store"))
            store->failing = true; // a local failure, not the client's no-answer error

        ProbeModel vm(api);
        // Attached before the load, or the first of the two signals would be missed.
        QSignalSpy busy(&vm, &ProbeModel::busyChanged);
        // A QCoro task starts running when it is called and returns at its first suspension, so
        // the flag can be checked on the next line without an event loop.
        auto task = vm.load();
        QVERIFY(vm.busy || fault == QLatin1String("store")); // a local failure may end it at once
        QCoro::waitFor(std::move(task));
        QVERIFY(!vm.busy);
        // Exactly one change to busy and one back, whichever way the request ended.
        QCOMPARE(busy.size(), 2);
        // An error text is expected in every row but "answered". For "html" the error column is
        // empty while the fault is not, so the right side is false and vm.error must not be empty.
        QCOMPARE(vm.error.isEmpty(), error.isEmpty() && fault.isEmpty());
        if (!error.isEmpty())
            QCOMPARE(vm.error, error);
        if (fault == QLatin1String("html"))
            QVERIFY(!vm.error.isEmpty() && vm.error != kNoAnswerText); // an answer: the screen's own text
        if (!name.isEmpty())
            QVERIFY(!vm.name.isEmpty());
    }

    // A screen closed while its request hangs: nothing touches it when the request ends.
    void modelGoneWhileWaiting() {
        auto store = std::make_shared<fakes::MemorySecureStore>();
        ApiClient client(std::make_shared<TokenStorage>(store), [] {},
                         ApiClient::Timing{std::chrono::milliseconds(2000), std::chrono::milliseconds(200)},
                         QUrl(backend->baseUrl()));
        CustomerApi api(client);
        backend->setFault(QStringLiteral("/api/v1/customer/me"), Fault::hung());
        // Created with new because it has to be deleted in the middle of the request, while the
        // task lives on. The client and the api stay alive until the function ends.
        auto *vm = new ProbeModel(api);
        auto task = vm->load();
        // The request is still hanging here: the event loop has not run since the load began, so
        // the coroutine is suspended at its wait.
        delete vm;
        // Runs the event loop until the client gives up. The coroutine then resumes, finds its
        // QPointer null and returns. There is nothing to compare: the test passes if the resumed
        // code does not touch the deleted model.
        QCoro::waitFor(std::move(task));
    }

    // ---- every screen's action

    void screenWithoutAnswer_data() {
        QTest::addColumn<Drive>("drive");
        QTest::addColumn<QString>("text");
        // The notifications page uses this wording of its own even when no answer came, so its row
        // differs from the others. The support ticket at the end of the table has its own text
        // too.
        const QString own = QStringLiteral("加载失败，请重试");
        QTest::newRow("sign-in") << Drive(&TestRequestGuard::signIn) << kNoAnswerText;
        QTest::newRow("registration") << Drive(&TestRequestGuard::registration) << kNoAnswerText;
        QTest::newRow("activate") << Drive(&TestRequestGuard::activate) << kNoAnswerText;
        QTest::newRow("order detail") << Drive(&TestRequestGuard::orderDetail) << kNoAnswerText;
        QTest::newRow("payment: the order") << Drive(&TestRequestGuard::paymentOrderRead) << kNoAnswerText;
        QTest::newRow("payment: the wallet") << Drive(&TestRequestGuard::paymentWalletRead) << kNoAnswerText;
        // A request that changes an order may have gone through.
        QTest::newRow("new order") << Drive(&TestRequestGuard::newOrder) << order_request::kUnknownOutcome;
        QTest::newRow("payment") << Drive(&TestRequestGuard::payment) << order_request::kUnknownOutcome;
        QTest::newRow("identity upload") << Drive(&TestRequestGuard::identityUpload) << kNoAnswerText;
        QTest::newRow("identity submit") << Drive(&TestRequestGuard::identitySubmit) << kNoAnswerText;
        QTest::newRow("notifications") << Drive(&TestRequestGuard::notificationsLoad) << own;
        QTest::newRow("notifications read") << Drive(&TestRequestGuard::notificationsMarkRead) << kNoAnswerText;
        QTest::newRow("top-up") << Drive(&TestRequestGuard::topup) << kNoAnswerText;
        QTest::newRow("data pack") << Drive(&TestRequestGuard::dataPack) << kNoAnswerText;
        QTest::newRow("password") << Drive(&TestRequestGuard::password) << kNoAnswerText;
        QTest::newRow("renew") << Drive(&TestRequestGuard::renew) << kNoAnswerText;
        QTest::newRow("devices") << Drive(&TestRequestGuard::devicesLoad) << kNoAnswerText;
        QTest::newRow("device removal") << Drive(&TestRequestGuard::deviceRemoval) << kNoAnswerText;
        QTest::newRow("security log") << Drive(&TestRequestGuard::securityLog) << kNoAnswerText;
        QTest::newRow("support ticket") << Drive(&TestRequestGuard::supportTicket) << QStringLiteral("提交失败，请检查网络后重试");
    }
    void screenWithoutAnswer() {
        QFETCH(Drive, drive);
        QFETCH(QString, text);
        // A fresh value for each row, with busy still true until the driver fills it.
        Seen seen;
        (this->*drive)(seen);
        // A failed QVERIFY or QCOMPARE inside a driver returns from that driver only. Without this
        // check the lines below would go on with a Seen that may not be filled, and report a
        // second, misleading failure.
        if (QTest::currentTestFailed())
            return;
        QVERIFY(!seen.busy);
        QCOMPARE(seen.text, text);
    }
};

QTEST_MAIN(TestRequestGuard)
#include "test_request_guard.moc"
