// The orders screens' view models against the fake backend: the list and its activation, the new
// order request, the detail's refusals, and the payment page's loading, paying and top-up way out
// (the actions' requests without an answer are in test_request_guard).
#include "fake_backend.h"
#include "ui/orders/new_order_page_model.h"
#include "ui/orders/order_detail_page_model.h"
#include "ui/orders/order_request.h"
#include "ui/orders/orders_page_model.h"
#include "api/customer_api.h"
#include "api/token_storage.h"
#include "platform/platform.h"
#include "state/app_state.h"
#include "ui/orders/submit_payment_page_model.h"
#include "support/signed_in.h"
#include "support/wait.h"
#include <QtTest>

using namespace tavro;
using fakes::FakeBackend;
using fakes::Fault;
using test::waitOrThrow;

namespace {
const QString kHardware = QStringLiteral("13800000004"); // an order in every status, ¥1580.5
const QString kNewCustomer = QStringLiteral("13800000001"); // no orders, ¥2000
// Ends in a slash because the order number is appended to it.
const QString kDetailPath = QStringLiteral("/api/v1/customer/orders/");
const QString kWalletPath = QStringLiteral("/api/v1/customer/wallet");
const QString kPayPath = QStringLiteral("/api/v1/customer/pay_order_with_balance");
} // namespace

// Each test signs in as an account whose orders and balance are known, creates a page's view model
// directly and runs its task to the end with waitOrThrow(). It then checks both sides: the texts
// and flags a page would show, and the requests or account data the backend recorded. Faults set
// on a path delay or replace the backend's answer. Where a test starts a task without waiting for
// it, the checks in between see the page during its request.
class TestOrdersModels : public QObject {
    Q_OBJECT
    std::unique_ptr<test::SignedIn> world;
    // Both pointers borrow from world and are set again by init() for each test and each data row.
    FakeBackend *backend = nullptr;
    AppState *state = nullptr;

    void signIn(const QString &phone) { world->signIn(phone); }
    // The hardware customer's orders, oldest first: activated, cancelled, received, shipped, paid,
    // pending (too dear), pending (payable).
    QString hardwareOrder(int index) { return backend->orderNos(kHardware).at(index); }
    // Places the order through the API and not through a page, so that the payment tests have one
    // to pay: the new customer starts with none.
    QString newSoftwareOrder() {
        const auto r = waitOrThrow(state->customerApi().createOrder(QStringLiteral("app_std"), QStringLiteral("monthly")));
        return QString::fromStdString(r.data()->at("order_no").get<std::string>());
    }

private slots:
    // Every test function and data row gets a new backend, so request counts and order states
    // start afresh.
    void init() {
        world = std::make_unique<test::SignedIn>();
        platform::Platform::set(platform::Platform::makeNative());
        QVERIFY(world->start());
        backend = &world->backend;
        state = world->state.get();
    }
    void cleanup() {
        world.reset();
    }

    void listAndActivation() {
        signIn(kHardware);
        OrdersPageModel vm(state, nullptr);
        // The constructor has already started the load, and nothing has let the event loop run
        // since, so this sees the state before any answer.
        QVERIFY(vm.loading());
        QVERIFY(!vm.activationShown()); // nothing held while loading
        QVERIFY(QTest::qWaitFor([&] { return !vm.loading(); }));
        const QVariantList tiles = vm.tiles();
        QCOMPARE(tiles.size(), 7);
        // Newest first, as the backend sends them.
        QCOMPARE(tiles.first().toMap().value("orderNo").toString(), hardwareOrder(6));
        // Tiles run opposite to hardwareOrder(): tile 0 is order 6, and tile 4 is order 2, the
        // received one that is activated below.
        QStringList labels;
        for (const QVariant &t : tiles)
            labels << t.toMap().value("statusLabel").toString();
        // A cancelled order shows the backend's status word unchanged, while the others have a
        // label.
        QCOMPARE(labels, (QStringList{"待付款", "待付款", "已付款", "已发货", "已收货", "cancelled", "已激活"}));
        QVERIFY(vm.activationShown());

        // Two taps while the first runs send one activation.
        backend->setFault(QStringLiteral("/api/v1/customer/activate"), Fault::delayed(200));
        // The task runs as soon as it is called and is kept here unawaited, so the next lines act
        // during its request.
        auto first = vm.activateTask();
        QVERIFY(vm.activating());
        // The second tap ends at once with an empty text, which means there is nothing to tell the
        // user.
        QCOMPARE(waitOrThrow(vm.activateTask()).text, QString());
        // A task can be moved but not copied, so the kept one is handed over to be awaited.
        QCOMPARE(waitOrThrow(std::move(first)).text, QStringLiteral("激活成功"));
        QVERIFY(!vm.activating());
        QCOMPARE(backend->countTo(QStringLiteral("/api/v1/customer/activate")), 1);
        // The received device is in service now, and the list follows.
        QVERIFY(QTest::qWaitFor([&] { return vm.tiles().at(4).toMap().value("statusLabel").toString() == QStringLiteral("已激活"); }));

        // Nothing left to activate: the backend's message.
        QCOMPARE(waitOrThrow(vm.activateTask()).text, QStringLiteral("设备尚未签收，签收后即可激活"));
        // The flag is cleared after a refusal too; otherwise the button would stay busy.
        QVERIFY(!vm.activating());
    }

    void listStates() {
        signIn(kNewCustomer);
        // The refusal carries no message, so the error shown below is the page's own text.
        backend->setFault(QStringLiteral("/api/v1/customer/orders"), Fault::rawBody(R"({"ok":false,"msg":""})"));
        OrdersPageModel vm(state, nullptr);
        QVERIFY(QTest::qWaitFor([&] { return !vm.loading(); }));
        QCOMPARE(vm.errorText(), QStringLiteral("Exception: 加载失败"));
        QVERIFY(vm.tiles().isEmpty());
        // The fault stays in force until it is cleared, so this has to come before the refresh.
        backend->clearFaults();
        vm.refresh();
        QVERIFY(QTest::qWaitFor([&] { return vm.errorText().isEmpty(); }));
        QVERIFY(vm.empty());
        // An account without orders has nothing to activate, so the button stays hidden after a
        // good load as well.
        QVERIFY(!vm.activationShown());

        // A closed new-order page or payment page fetches again, whatever its result: a request
        // may have gone through while the page was open.
        const int before = backend->countTo(QStringLiteral("/api/v1/customer/orders"));
        // Each close is waited for before the next, so the count goes up by exactly one for each
        // of them and neither fetch can stand in for the other.
        vm.newOrderClosed();
        QVERIFY(QTest::qWaitFor([&] { return backend->countTo(QStringLiteral("/api/v1/customer/orders")) == before + 1; }));
        vm.paymentClosed();
        QVERIFY(QTest::qWaitFor([&] { return backend->countTo(QStringLiteral("/api/v1/customer/orders")) == before + 2; }));
    }

    void newOrder() {
        signIn(kNewCustomer);
        NewOrderPageModel vm(state, nullptr);
        vm.setTerm(2);
        vm.setTier(QStringLiteral("flagship"));
        QCOMPARE(vm.term(), 2); // choosing a tier keeps the term
        QCOMPARE(vm.priceLine(), QStringLiteral("¥599 / 月"));
        // Tapping the plan card puts the term back to 0 but keeps the tier, whereas choosing a
        // tier above kept the term.
        vm.tapPlanCard();
        QCOMPARE(vm.term(), 0);
        QCOMPARE(vm.tier(), QStringLiteral("flagship"));

        // A model nobody has touched shows what the defaults send: the app_std plan with a monthly
        // term.
        NewOrderPageModel untouched(state, nullptr);
        const Outcome answer = waitOrThrow(untouched.submitTask());
        QVERIFY(answer.ok);
        QVERIFY(answer.close);
        QCOMPARE(answer.text, QStringLiteral("下单成功，请完成支付"));
        const auto sent = backend->requestsTo(QStringLiteral("/api/v1/customer/new_order")).last();
        QCOMPARE(sent.formValue("new_plan"), QStringLiteral("app_std"));
        QCOMPARE(sent.formValue("term"), QStringLiteral("monthly"));

        // With an empty message the page falls back to its own text, and the submitting flag is
        // cleared so that the user can try again.
        backend->setFault(QStringLiteral("/api/v1/customer/new_order"), Fault::rawBody(R"({"ok":false,"msg":""})"));
        QCOMPARE(waitOrThrow(vm.submitTask()).text, QStringLiteral("下单失败"));
        QVERIFY(!vm.submitting());
    }

    void detailRefusals() {
        signIn(kHardware);
        OrderDetailPageModel mine(state, nullptr);
        // Order 3 is the shipped one, and its last card holds the delivery details.
        mine.setOrderNo(hardwareOrder(3));
        waitOrThrow(mine.loadTask());
        QVERIFY(!mine.loading());
        QVERIFY(mine.errorText().isEmpty());
        QCOMPARE(mine.cards().back().title, QStringLiteral("收货信息"));

        OrderDetailPageModel other(state, nullptr);
        // This order belongs to another account, so the backend refuses it. Its message becomes
        // the page's error, and the loading flag still ends.
        other.setOrderNo(backend->orderNos(QStringLiteral("13800000000")).first());
        waitOrThrow(other.loadTask());
        QCOMPARE(other.errorText(), QStringLiteral("无权查看（非本人订单）"));
        QVERIFY(!other.loading());
    }

    // Every way the payment page's two answered reads can go.
    void paymentLoad_data() {
        QTest::addColumn<int>("faultOn"); // 0 none, 1 the order read, 2 the wallet read
        QTest::addColumn<QByteArray>("body"); // the answer's body
        QTest::addColumn<QString>("error");
        QTest::newRow("both read") << 0 << QByteArray() << "";
        // A message from the backend is shown as it is; the next row, with an empty one, gets the
        // page's own text.
        QTest::newRow("order refused") << 1 << QByteArray(R"({"ok":false,"msg":"订单不存在"})") << "订单不存在";
        QTest::newRow("order refused without msg") << 1 << QByteArray(R"({"ok":false,"msg":""})") << "加载订单失败，请重试";
        // An answer marked ok but without data counts as a failed load.
        QTest::newRow("order without data") << 1 << QByteArray(R"({"ok":true,"msg":""})") << "加载订单失败，请重试";
        // The parts are there, 500 and 299, but the page must not add them up itself: without the
        // backend's total the load fails.
        QTest::newRow("total due absent")
            << 1 << QByteArray(R"({"ok":true,"data":{"summary":{"svc_dep":500},"items":[{"cycle_cny":299}]}})") << "加载订单失败，请重试";
        QTest::newRow("total due unreadable") << 1 << QByteArray(R"({"ok":true,"data":{"summary":{"total_due":"待定"}}})")
                                              << "加载订单失败，请重试";
        QTest::newRow("wallet refused") << 2 << QByteArray(R"({"ok":false,"msg":""})") << "加载余额失败，请重试";
        QTest::newRow("wallet refused with msg") << 2 << QByteArray(R"({"ok":false,"msg":"钱包维护中"})") << "钱包维护中";
        // A balance that is not a number is an error and must not be taken as zero.
        QTest::newRow("wallet unreadable") << 2 << QByteArray(R"({"ok":true,"data":{"balance":"lots"}})") << "加载余额失败，请重试";
    }
    void paymentLoad() {
        QFETCH(int, faultOn);
        QFETCH(QByteArray, body);
        QFETCH(QString, error);
        signIn(kNewCustomer);
        // The order has to exist before the fault is set, because its number is part of the
        // faulted path.
        const QString no = newSoftwareOrder();
        if (faultOn)
            backend->setFault(faultOn == 1 ? kDetailPath + no : kWalletPath, Fault::rawBody(body));
        SubmitPaymentPageModel vm(state, nullptr);
        vm.setOrderNo(no);
        vm.setTier(QStringLiteral("app_std"));
        waitOrThrow(vm.loadTask());
        QVERIFY(!vm.loading());
        QCOMPARE(vm.errorText(), error);
        if (error.isEmpty()) {
            // Rent of 299 and service deposit of 500 make the total of 799, which the balance of
            // 2000 covers. A software order has no device, so that deposit text is empty.
            QCOMPARE(vm.rentText(), QStringLiteral("¥299"));
            QCOMPARE(vm.serviceDepositText(), QStringLiteral("¥500"));
            QCOMPARE(vm.deviceDepositText(), QString());
            QCOMPARE(vm.totalText(), QStringLiteral("¥799"));
            QCOMPARE(vm.balanceText(), QStringLiteral("¥2000"));
            QCOMPARE(vm.buttonText(), QStringLiteral("确认支付 ¥799"));
        }
        // The retry reads again and recovers.
        backend->clearFaults();
        // The same model is used again, so the old error has to disappear with the new load. In
        // the row without a fault this is just a second read.
        waitOrThrow(vm.loadTask());
        QCOMPARE(vm.errorText(), QString());
        QVERIFY(vm.buttonEnabled());
    }

    void payHardwareOrder() {
        signIn(kHardware);
        const QString no = hardwareOrder(6); // lite, monthly: ¥399 + ¥800 device deposit
        SubmitPaymentPageModel vm(state, nullptr);
        vm.setOrderNo(no);
        vm.setTier(QStringLiteral("lite"));
        QVERIFY(vm.hardware());
        waitOrThrow(vm.loadTask());
        QCOMPARE(vm.deviceDepositText(), QStringLiteral("¥800"));
        QCOMPARE(vm.totalText(), QStringLiteral("¥1199"));
        // Cents are written with two digits when there are any; whole amounts, like the total
        // above, have none. The balance of 1580.50 covers 1199, so this order can be paid.
        QCOMPARE(vm.balanceText(), QStringLiteral("¥1580.50"));

        // The address comes first; nothing is sent without it.
        vm.setShipName(QStringLiteral("王工"));
        // Only the name is filled in, so the page answers by itself, before any request.
        QCOMPARE(waitOrThrow(vm.payTask()).text, QStringLiteral("请填写完整收货信息"));
        QCOMPARE(backend->countTo(kPayPath), 0);

        // The spaces around the number are there to show that it is trimmed: the backend receives
        // 13900001234.
        vm.setShipPhone(QStringLiteral(" 13900001234 "));
        vm.setShipAddress(QStringLiteral("深圳市南山区科技园"));
        const Outcome paid = waitOrThrow(vm.payTask());
        QVERIFY(paid.ok);
        QVERIFY(paid.close);
        QCOMPARE(paid.text, QStringLiteral("支付成功"));
        const auto sent = backend->requestsTo(kPayPath).last();
        // Compares the complete list of form fields, so an extra field would fail as well as a
        // missing one.
        QCOMPARE(sent.formKeys(), (QStringList{"order_no", "ship_name", "ship_phone", "ship_address"}));
        QCOMPARE(sent.formValue("ship_phone"), QStringLiteral("13900001234"));
        // Index 6 is the same order as hardwareOrder(6). Reading the backend's own record proves
        // that the payment took effect, beyond the answer to the page.
        const auto order = backend->accountState(kHardware)["orders"][6];
        QCOMPARE(order["status"].get<std::string>(), std::string("paid"));
        QCOMPARE(QString::fromStdString(order["ship_address"].get<std::string>()), QStringLiteral("深圳市南山区科技园"));
    }

    // A page left while its request runs and opened again shows that request running and sends no
    // second one; the first one's end still reaches the orders list. Same for placing an order.
    void oneRequestPerOrder_data() {
        QTest::addColumn<bool>("payment");
        QTest::newRow("payment") << true;
        QTest::newRow("new order") << false;
    }
    void oneRequestPerOrder() {
        QFETCH(bool, payment);
        signIn(kNewCustomer);
        const QString no = newSoftwareOrder();
        const QString path = payment ? kPayPath : QStringLiteral("/api/v1/customer/new_order");
        // Taken after the setup order above, so that only requests from the pages under test are
        // counted.
        const int sentBefore = backend->countTo(path);
        // The delay has to outlast closing and reopening the page, and for a payment that includes
        // loading the order again.
        backend->setFault(path, Fault::delayed(400));
        // Returns the common base class so that both kinds of page go through the same steps. The
        // payment page is loaded first, as it would be when the user can tap the button.
        auto open = [&]() -> std::unique_ptr<QObject> {
            if (!payment)
                return std::make_unique<NewOrderPageModel>(state, nullptr);
            auto vm = std::make_unique<SubmitPaymentPageModel>(state, nullptr);
            vm->setOrderNo(no);
            vm->setTier(QStringLiteral("app_std"));
            waitOrThrow(vm->loadTask());
            return vm;
        };
        auto busy = [&](QObject *vm) { return vm->property(payment ? "paying" : "submitting").toBool(); };
        // The casts are valid because open() chose the class by the same payment flag.
        auto tap = [&](QObject *vm) {
            return payment ? static_cast<SubmitPaymentPageModel *>(vm)->payTask() : static_cast<NewOrderPageModel *>(vm)->submitTask();
        };

        auto first = open();
        // The task is held outside the model, so it can still be awaited after the page is gone.
        auto running = tap(first.get());
        QVERIFY(busy(first.get()));
        first.reset(); // back, during the request
        auto again = open();
        // A new model object already reports the request as running, so that knowledge is kept per
        // request and not in the page that started it.
        QVERIFY(busy(again.get()));
        // The tap on the reopened page is dropped with an empty text, and the count below confirms
        // that it sent nothing.
        QCOMPARE(waitOrThrow(tap(again.get())).text, QString());
        // Held by pointer because only the payment page has this signal, so the spy is created in
        // that row alone.
        std::unique_ptr<QSignalSpy> paidMeanwhile;
        if (payment)
            paidMeanwhile = std::make_unique<QSignalSpy>(static_cast<SubmitPaymentPageModel *>(again.get()),
                                                         &SubmitPaymentPageModel::paidMeanwhile);

        // Set up while the first request is still running, so it counts only what the end of that
        // request causes.
        QSignalSpy ordersDropped(&state->orders(), &FetchedValueBase::invalidated);
        QVERIFY(waitOrThrow(std::move(running)).ok);
        QVERIFY(!busy(again.get()));
        // One request in all, although two pages tapped the button.
        QCOMPARE(backend->countTo(path), sentBefore + 1);
        QCOMPARE(ordersDropped.size(), 1);
        if (payment)
            QCOMPARE(paidMeanwhile->size(), 1); // the reopened page closes as after its own payment
    }

    void notEnoughGoesToTopup() {
        signIn(kHardware);
        SubmitPaymentPageModel vm(state, nullptr);
        vm.setOrderNo(hardwareOrder(5)); // pro, annual: far above the balance
        vm.setTier(QStringLiteral("pro"));
        waitOrThrow(vm.loadTask());
        QVERIFY(!vm.enough());
        QVERIFY(!vm.buttonEnabled());
        QCOMPARE(vm.buttonText(), QStringLiteral("余额不足"));
        // The shortfall is the total less the balance: 10129 - 1580.50 = 8548.50.
        QCOMPARE(vm.balanceLine(), QStringLiteral("余额不足，还差 ¥8548.50"));
        // Leaves the top-up action for the account tab and switches to that tab, so the user can
        // add money there.
        vm.goTopup();
        QCOMPARE(state->pendingAccountAction(), QStringLiteral("topup"));
        QCOMPARE(state->homeTab(), int(HomeTab::Account));
    }
};

QTEST_MAIN(TestOrdersModels)
#include "test_orders_models.moc"
