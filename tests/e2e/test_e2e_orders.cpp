// End to end: the real executable against the development server, driven through the automation
// channel. A new customer orders, sees the order pending, pays it from the balance and sees it
// paid; a hardware customer sees every status, is sent to the top-up when the balance is short,
// gives the shipping address the server then shows, and cannot read another customer's order.
// Screenshots land in TAVRO_SCREENSHOT_DIR when it is set.
#include "app_harness.h"
#include "automation_client.h"
#include "fake_backend.h"
#include "support/test_env.h"
#include "support/object_names.h"
#include <QDir>
#include <QFile>
#include <QtTest>

using tavro::fakes::AppProcess;
using tavro::test::buildDir;
using tavro::fakes::AutomationClient;
using tavro::fakes::DevServerProcess;
using tavro::fakes::FakeBackend;
using tavro::fakes::Fault;

namespace {
// Starts with no orders and a balance of ¥2000; the first test checks both.
const QString kNewCustomer = QStringLiteral("13800000001");
// Its seven seeded orders are addressed by position below: 0 and 1 are pending, 3 is shipped.
// Adding or reordering seeded orders moves these indexes.
const QString kHardware = QStringLiteral("13800000004");
// Never signed in here; it only lends an order number that belongs to somebody else.
const QString kRunning = QStringLiteral("13800000000");

} // namespace

// Each test builds its own directory, backend and app, so an order paid in one is not paid in the
// next. Tiles are addressed by position with the newest first, which is why index 0 is the order
// just placed, and after a payment the same index is read again for its new status.
class TestE2eOrders : public QObject {
    Q_OBJECT
    QString shots;

    // Needs `shots` to be set first, which each test does at its start. Only the app's reply is
    // checked, and a failure returns from this helper without ending the calling test.
    void shot(AppProcess &app, const QString &name) {
        QVERIFY(app.client().screenshot(shots + QLatin1Char('/') + name + QStringLiteral(".png")));
    }
    // Returns a bool instead of verifying inside, so that the caller's QVERIFY ends the test when
    // the tab does not open. The click is tried first, and its failure skips the wait.
    bool openOrdersTab(AppProcess &app) {
        return app.client().click(names::nav::tab("orders")) && app.client().waitVisible(names::orders::list);
    }

private slots:
    void initTestCase() {
        if (buildDir().isEmpty())
            QSKIP("TAVRO_BUILD_DIR is not set (run through ctest)");
    }

    // The order's way through the screens: the new-order page creates it, the reloaded list shows
    // it pending, the payment page takes it from the balance, and the list shows it paid. The tier
    // and term are switched back and forth before that, so the final choice has to be the one that
    // is ordered.
    void orderPayAndSeeItPaid() {
        tavro::test::TestEnv env;
        shots = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shots);
        DevServerProcess server;
        QVERIFY2(server.start(buildDir()), "development server did not start");
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, env.root()), "app or automation channel did not start");
        QVERIFY(app.signIn(kNewCustomer, server.password));
        QVERIFY(openOrdersTab(app));
        QVERIFY(app.client().waitVisible(names::orders::empty));
        QCOMPARE(app.client().text(names::orders::empty), QStringLiteral("暂无订单 · 点击右上角购物车图标立即开通您的海外线路"));
        QVERIFY(!app.client().visible(names::orders::activate));
        shot(app, QStringLiteral("orders-empty"));

        // The new-order page in both tiers; a tap on the plan card puts the term back to monthly.
        QVERIFY(app.client().click(names::orders::newOrder));
        QVERIFY(app.client().waitVisible(names::neworder::page));
        QCOMPARE(app.client().text(names::neworder::price), QStringLiteral("¥299 / 月"));
        shot(app, QStringLiteral("neworder-std"));
        QVERIFY(app.client().click(names::neworder::tier("flagship")));
        QVERIFY(app.client().waitText(names::neworder::price, QStringLiteral("¥599 / 月")));
        QCOMPARE(app.client().text(names::neworder::feature(0)), QStringLiteral("每月 300G 高速大流量（用超支持灵活加购）"));
        // An element that is not there, or a refused command, gives no value and therefore false,
        // so polling for true also waits for the tile to appear.
        auto termSelected = [&](int i) {
            return app.client()
                .call({{"cmd", "get"}, {"name", names::neworder::term(i)}, {"property", "selected"}})
                .value("value").toBool();
        };
        QVERIFY(app.client().click(names::neworder::term(2)));
        QVERIFY(AutomationClient::waitUntil([&] { return termSelected(2); }));
        shot(app, QStringLiteral("neworder-flagship"));
        QVERIFY(app.client().click(names::neworder::price)); // the plan card outside its tiles
        QVERIFY(AutomationClient::waitUntil([&] { return termSelected(0); }));
        // The tap on the card resets the term but keeps the tier: the price is still the
        // flagship's ¥599 and not the standard ¥299.
        QCOMPARE(app.client().text(names::neworder::price), QStringLiteral("¥599 / 月"));
        // Back to the standard tier because the title and the ¥799 total checked below belong to
        // it.
        QVERIFY(app.client().click(names::neworder::tier("std")));
        QVERIFY(app.client().click(names::neworder::submit));
        QVERIFY(app.client().waitGone(names::neworder::page));
        QVERIFY(app.client().waitText(names::snackbar::text, QStringLiteral("下单成功，请完成支付")));

        // The list was fetched again: the new order waits for payment.
        QVERIFY(app.client().waitText(names::orders::tileStatus(0), QStringLiteral("待付款")));
        QVERIFY(app.client().visible(names::orders::tilePay(0)));
        QVERIFY(app.client().text(names::orders::tileTitle(0)).startsWith(QStringLiteral("Valdor App 标准版")));

        QVERIFY(app.client().click(names::orders::tilePay(0)));
        QVERIFY(app.client().waitVisible(names::pay::submit));
        // The pay button sits inside a tile that opens the detail when tapped, so this shows that
        // the tap reached the button alone.
        QVERIFY(!app.client().visible(names::order::page)); // the payment page, not the detail
        QCOMPARE(app.client().text(names::pay::total), QStringLiteral("¥799"));
        QCOMPARE(app.client().text(names::pay::balance), QStringLiteral("¥2000"));
        // 2000 covers 799, so the line reports enough and the button names the amount. The
        // hardware test covers the opposite case.
        QCOMPARE(app.client().text(names::pay::balanceLine), QStringLiteral("余额充足，可直接支付"));
        QCOMPARE(app.client().text(names::pay::submit), QStringLiteral("确认支付 ¥799"));
        QVERIFY(!app.client().visible(names::pay::address));
        shot(app, QStringLiteral("pay-enough"));
        QVERIFY(app.client().click(names::pay::submit));
        QVERIFY(app.client().waitGone(names::pay::page));
        QVERIFY(app.client().waitText(names::snackbar::text, QStringLiteral("支付成功")));
        // The status is waited for before the pay button is checked, since the button is still
        // there until the list shows the new state.
        QVERIFY(app.client().waitText(names::orders::tileStatus(0), QStringLiteral("已付款")));
        QVERIFY(!app.client().visible(names::orders::tilePay(0)));
        shot(app, QStringLiteral("orders-paid"));
    }

    // Back during a payment, and the order opened again: the page shows the payment running, no
    // second one goes out, and the page closes once the first one went through.
    void paymentLeftAndReopened() {
        tavro::test::TestEnv env;
        shots = tavro::test::screenshotDir(env.root());
        QDir().mkpath(shots);
        // The test holds this backend as an object, which lets it delay a single path and count
        // the requests that reached it.
        FakeBackend backend;
        QVERIFY(backend.start());
        AppProcess app;
        QVERIFY2(app.start(buildDir(), backend.baseUrl(), env.root()), "app or automation channel did not start");
        // Looked up by phone among the backend's demo accounts; it stays empty if the phone is not
        // one of them.
        QString password;
        for (const auto &a : backend.demoAccounts())
            if (a.phone == kNewCustomer)
                password = a.password;
        QVERIFY(app.signIn(kNewCustomer, password));
        QVERIFY(openOrdersTab(app));
        QVERIFY(app.client().click(names::orders::newOrder));
        QVERIFY(app.client().waitVisible(names::neworder::submit));
        QVERIFY(app.client().click(names::neworder::submit));
        QVERIFY(app.client().waitText(names::orders::tileStatus(0), QStringLiteral("待付款")));

        const QString payPath = QStringLiteral("/api/v1/customer/pay_order_with_balance");
        // Set only now, so that sign-in and ordering are not touched. The 4000 ms are the window
        // in which leaving the page, reopening it and reading the disabled button have to fit; a
        // shorter delay could let the payment finish before the check.
        backend.setFault(payPath, Fault::delayed(4000));
        // False means disabled, but also that the button could not be found. Each use is therefore
        // paired with a wait: for true before the click, and for the page to be visible before
        // false is expected after reopening.
        auto submitEnabled = [&] {
            return app.client().call({{"cmd", "get"}, {"name", names::pay::submit}, {"property", "enabled"}}).value("value").toBool();
        };
        QVERIFY(app.client().click(names::orders::tilePay(0)));
        QVERIFY(AutomationClient::waitUntil([&] { return submitEnabled(); }));
        QVERIFY(app.client().click(names::pay::submit));
        // The button going disabled shows that the payment has begun; going back earlier could
        // leave before anything was sent.
        QVERIFY(AutomationClient::waitUntil([&] { return !submitEnabled(); }));
        QVERIFY(app.client().click(names::pay::barBack));
        QVERIFY(app.client().waitGone(names::pay::page));
        QVERIFY(app.client().click(names::orders::tilePay(0)));
        QVERIFY(app.client().waitVisible(names::pay::total));
        QVERIFY(!submitEnabled());
        shot(app, QStringLiteral("pay-reopened-running"));
        // Nothing is clicked on the reopened page: it closes when the payment started from the
        // first one completes.
        QVERIFY(app.client().waitGone(names::pay::page));
        QVERIFY(app.client().waitText(names::orders::tileStatus(0), QStringLiteral("已付款")));
        // Counted after the order shows as paid, so a second request sent from the reopened page
        // before then would be included.
        QCOMPARE(backend.countTo(payPath), 1);
    }

    // One customer goes through the cases that need seeded orders. The steps share state: the
    // payment of order 0 comes after the list check, which expects it pending, and after the
    // top-up detour, which only visits order 1 and pays nothing.
    void hardwareCustomer() {
        tavro::test::TestEnv env;
        shots = tavro::test::screenshotDir(env.root());
        DevServerProcess server;
        QVERIFY2(server.start(buildDir(), {QStringLiteral("--ship-after"), QStringLiteral("0")}), "development server did not start");
        // Fetched from the server directly, because the app shows this customer only their own
        // orders. The first number is used in the last step.
        const QStringList others = server.orderNos(kRunning);
        QVERIFY(!others.isEmpty());
        AppProcess app;
        QVERIFY2(app.start(buildDir(), server.url, env.root()), "app or automation channel did not start");
        QVERIFY(app.signIn(kHardware, server.password));
        QVERIFY(openOrdersTab(app));

        // Newest first: every status with its chip; pay buttons on the pending ones only.
        const QStringList chips{"待付款", "待付款", "已付款", "已发货", "已收货", "cancelled", "已激活"};
        // Waiting for the last tile first means the six above it can be read in the loop without
        // polling.
        QVERIFY(app.client().waitText(names::orders::tileStatus(6), chips.last()));
        for (int i = 0; i < chips.size(); ++i) {
            QCOMPARE(app.client().text(names::orders::tileStatus(i)), chips[i]);
            // Only tiles 0 and 1 are pending, so i < 2 is true for exactly those, and a pay button
            // on the cancelled tile 5, for example, fails here.
            QCOMPARE(app.client().visible(names::orders::tilePay(i)), i < 2);
        }
        QVERIFY(app.client().visible(names::orders::activate));
        shot(app, QStringLiteral("orders-every-status"));

        // The detail of a shipped order, with where it goes.
        QVERIFY(app.client().click(names::orders::tile(3)));
        QVERIFY(app.client().waitVisible(names::order::card("shipping")));
        // The detail words the status more fully than the chip in the list, so the two texts are
        // not interchangeable.
        QCOMPARE(app.client().text(names::order::row("summary", 3)), QStringLiteral("已发货·待收货"));
        QCOMPARE(app.client().text(names::order::row("amounts", 0)), QStringLiteral("¥1500"));
        shot(app, QStringLiteral("order-detail"));
        QVERIFY(app.client().click(names::order::barBack));
        QVERIFY(app.client().waitGone(names::order::page));

        // Too little balance: the way to the top-up lands on the account tab with the action set.
        QVERIFY(app.client().click(names::orders::tilePay(1)));
        QVERIFY(app.client().waitVisible(names::pay::topup));
        // The shortfall is the order's total minus the balance. The other pending order, ¥1199, is
        // paid from the same balance further down, so this one has to cost at least 1199 + 8548.50
        // = ¥9747.50.
        QCOMPARE(app.client().text(names::pay::balanceLine), QStringLiteral("余额不足，还差 ¥8548.50"));
        QCOMPARE(app.client().text(names::pay::submit), QStringLiteral("余额不足"));
        QVERIFY(!app.client().call({{"cmd", "get"}, {"name", names::pay::submit}, {"property", "enabled"}}).value("value").toBool());
        shot(app, QStringLiteral("pay-not-enough"));
        QVERIFY(app.client().click(names::pay::topup));
        QVERIFY(app.client().waitGone(names::pay::page));
        QVERIFY(AutomationClient::waitUntil([&] {
            // The status is fetched before the dialog is looked for, so an action taken up between
            // the two reads is still seen, as the open dialog.
            const QJsonObject s = app.client().status();
            // The account screen takes the action at once when it is there to take it.
            return s.value("homeTab").toInt() == 1 &&
                   (s.value("pendingAccountAction").toString() == QStringLiteral("topup") ||
                    app.client().visible(names::topup::dialog));
        }));
        shot(app, QStringLiteral("topup-landing"));
        // The dialog has to be up before its button is clicked, and it is closed before the test
        // moves on to the orders tab.
        QVERIFY(app.client().waitVisible(names::topup::dialogSecondary));
        QVERIFY(app.client().click(names::topup::dialogSecondary));
        QVERIFY(app.client().waitGone(names::topup::dialog));

        // A hardware order asks for the address before paying, and the server keeps it.
        QVERIFY(openOrdersTab(app));
        QVERIFY(app.client().click(names::orders::tilePay(0)));
        QVERIFY(app.client().waitVisible(names::pay::address));
        QCOMPARE(app.client().text(names::pay::dev), QStringLiteral("¥800"));
        QCOMPARE(app.client().text(names::pay::submit), QStringLiteral("确认支付 ¥1199"));
        // Sent with the address still empty: the button is enabled, but the attempt ends in a
        // message and the page stays open, so the fields can be filled in next.
        QVERIFY(app.client().click(names::pay::submit));
        QVERIFY(app.client().waitText(names::snackbar::text, QStringLiteral("请填写完整收货信息")));
        QVERIFY(app.client().type(names::pay::shipName, QStringLiteral("李雷")));
        QVERIFY(app.client().type(names::pay::shipPhone, QStringLiteral("13911112222")));
        QVERIFY(app.client().type(names::pay::shipAddress, QStringLiteral("上海市浦东新区世纪大道 100 号")));
        shot(app, QStringLiteral("pay-hardware-address"));
        QVERIFY(app.client().click(names::pay::submit));
        QVERIFY(app.client().waitGone(names::pay::page));
        QVERIFY(app.client().waitText(names::orders::tileStatus(0), QStringLiteral("已付款")));
        // The detail is opened after paying to read the address back: row 0 is the name and row 2
        // the address typed on the payment page.
        QVERIFY(app.client().click(names::orders::tile(0)));
        QVERIFY(app.client().waitVisible(names::order::card("shipping")));
        QCOMPARE(app.client().text(names::order::row("shipping", 0)), QStringLiteral("李雷"));
        QCOMPARE(app.client().text(names::order::row("shipping", 2)), QStringLiteral("上海市浦东新区世纪大道 100 号"));
        QVERIFY(app.client().click(names::order::barBack));
        QVERIFY(app.client().waitGone(names::order::page));

        // Somebody else's order number.
        QVERIFY(app.client().call({{"cmd", "nav"}, {"action", "push"}, {"page", "orders/OrderDetailPage.qml"},
                                   {"props", QJsonObject{{"orderNo", others.first()}}}}).value("ok").toBool());
        // The page is pushed by command because no tile leads to this order. The push itself
        // succeeds; the refusal appears as the error text inside the page.
        QVERIFY(app.client().waitText(names::order::error, QStringLiteral("无权查看（非本人订单）")));
        shot(app, QStringLiteral("order-forbidden"));
    }
};

QTEST_MAIN(TestE2eOrders)
#include "test_e2e_orders.moc"
