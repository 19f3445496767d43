// The orders screens' decisions: activation button, status texts and chips, detail cards and
// amounts, the payment page's own amounts, hardware rule, button and refusals, new-order catalogue.
#include "ui/orders/new_order_view.h"
#include "ui/orders/order_detail_view.h"
#include "ui/orders/orders_page_view.h"
#include "ui/orders/payment_view.h"
#include "ui/kit/relative_time.h"
#include <QTest>
#include <algorithm>

using namespace tavro;
using json = nlohmann::json;

namespace {
// Gives one card per tier, in the order listed, and sets nothing but the number and the tier. The
// cards share one number, so tests built on this must depend on the tiers alone. An empty list
// gives an empty vector, which is the "no orders" row below.
std::vector<OrderCard> withTiers(const QStringList &tiers) {
    std::vector<OrderCard> out;
    for (const QString &t : tiers) {
        OrderCard o;
        o.orderNo = QStringLiteral("TV1");
        o.tier = t;
        out.push_back(o);
    }
    return out;
}
// Goes through the JSON reader and dereferences the result without a check, so pass only numbers
// that it accepts. The tables below keep to finite amounts of 0 or more.
Money yuan(double v) { return *Money::fromJson(json(v)); }
} // namespace

// Qt Test runs a slot once per row of the slot that has the same name plus "_data", so a new case
// is usually one more row. The checks call plain functions with values built on the spot, or read
// a small JSON document through readOrderDetail first. No slot leaves anything behind for another,
// so their order does not matter.
class TestOrdersView : public QObject {
    Q_OBJECT
private slots:
    // The rows settle three kinds of tier: the hardware codes, other known codes, and the empty
    // one. A hardware code among the orders shows the button even beside a software order, and an
    // empty tier shows it only when no known tier stands next to it.
    void activationButton_data() {
        QTest::addColumn<QStringList>("tiers");
        QTest::addColumn<bool>("shown");
        QTest::newRow("no orders (also loading or failed)") << QStringList{} << false;
        QTest::newRow("one software order") << QStringList{"app_std"} << false;
        QTest::newRow("software tiers only") << QStringList{"app_std", "app_flagship"} << false;
        QTest::newRow("one order of unknown tier") << QStringList{""} << true;
        QTest::newRow("software and hardware") << QStringList{"app_std", "lite"} << true;
        QTest::newRow("hardware pro") << QStringList{"pro"} << true;
        // One known software tier is enough to decide: {""} alone shows the button, {"app_std",
        // ""} hides it.
        QTest::newRow("a known tier beside an unknown one") << QStringList{"app_std", ""} << false;
        // An unlisted code hides the button here, whereas payment::isHardware further down takes a
        // code it does not list, such as "APP_STD", for hardware. The two rules answer different
        // questions, so do not merge them.
        QTest::newRow("an unlisted tier is known, not hardware") << QStringList{"enterprise"} << false;
    }
    void activationButton() {
        QFETCH(QStringList, tiers);
        QFETCH(bool, shown);
        QCOMPARE(orders_page::activationShown(withTiers(tiers)), shown);
    }

    // One status feeds four separate functions, so a new status needs a decision for each column.
    // What a function does not know falls back to the raw text, a neutral chip and no pay button.
    void statusTexts_data() {
        QTest::addColumn<QString>("status");
        QTest::addColumn<QString>("listLabel");
        QTest::addColumn<QString>("detailLabel");
        QTest::addColumn<Tone>("chip");
        QTest::addColumn<bool>("pay");
        QTest::newRow("pending") << "pending" << "待付款" << "待付款" << Tone::Warning << true;
        QTest::newRow("paid") << "paid" << "已付款" << "已付款·备货中" << Tone::Info << false;
        QTest::newRow("shipped") << "shipped" << "已发货" << "已发货·待收货" << Tone::Accent << false;
        QTest::newRow("received") << "received" << "已收货" << "订单完成" << Tone::Highlight << false;
        QTest::newRow("activated") << "activated" << "已激活" << "服务使用中" << Tone::Success << false;
        // Only the detail page has wording for this status. The list falls back to the raw code,
        // so the two label columns differ on purpose.
        QTest::newRow("cancelled has no list label") << "cancelled" << "cancelled" << "已作废" << Tone::Neutral << false;
        QTest::newRow("unknown shows itself") << "refunding" << "refunding" << "refunding" << Tone::Neutral << false;
        // The match is case-sensitive: "Pending" gets neither the label, the chip nor the pay
        // button of "pending".
        QTest::newRow("pay only for exactly pending") << "Pending" << "Pending" << "Pending" << Tone::Neutral << false;
        // The fallbacks part here: the list shows the empty text as it is, while the detail page
        // puts a dash in its place.
        QTest::newRow("empty") << "" << "" << "—" << Tone::Neutral << false;
    }
    void statusTexts() {
        QFETCH(QString, status);
        OrderCard o;
        o.status = status;
        // QTEST looks up the expected value in the named column of the current row, which is why
        // only the status is fetched above.
        QTEST(o.statusLabel(), "listLabel");
        QTEST(order_detail::statusCn(status), "detailLabel");
        QTEST(orders_page::chipTone(status), "chip");
        QTEST(orders_page::payShown(status), "pay");
    }

    void tileAndMessages() {
        OrderCard o;
        o.orderNo = QStringLiteral("TV202612150007");
        o.planName = QStringLiteral("Valdor App 标准版");
        o.termLabel = QStringLiteral("月付");
        // The separator is a middle dot with two spaces on each side, and the comparison is exact.
        QCOMPARE(orders_page::tileTitle(o), QStringLiteral("Valdor App 标准版  ·  月付"));
        QCOMPARE(orders_page::tileSubtitle(o), QStringLiteral("订单号：TV202612150007"));
        QCOMPARE(orders_page::activateMessage(true, {}), QStringLiteral("激活成功"));
        // With no text from the server the screen uses its own wording; the next line shows that a
        // text which did arrive is passed on unchanged. payMessage below follows the same pattern.
        QCOMPARE(orders_page::activateMessage(false, {}), QStringLiteral("激活失败，请重试"));
        QCOMPARE(orders_page::activateMessage(false, QStringLiteral("设备尚未签收")), QStringLiteral("设备尚未签收"));
        QCOMPARE(new_order::submitMessage(true, {}), QStringLiteral("已下单"));
        QCOMPARE(new_order::submitMessage(false, {}), QStringLiteral("下单失败"));
        QCOMPARE(payment::payMessage(true, {}), QStringLiteral("支付成功"));
        QCOMPARE(payment::payMessage(false, {}), QStringLiteral("支付失败"));
        QCOMPARE(payment::payMessage(false, QStringLiteral("订单已支付")), QStringLiteral("订单已支付"));
    }

    // The detail page writes amounts in their text form; a device deposit row only above 0.
    void detailAmounts_data() {
        QTest::addColumn<QByteArray>("summary");
        QTest::addColumn<QStringList>("rows");
        // These two rows appear even when their amount is absent, shown as ¥0. The device deposit
        // differs: at 0 its row is left out, so the first four cases all give the same two rows.
        const QString svc0 = QStringLiteral("服务押金=¥0"), total0 = QStringLiteral("应付合计=¥0");
        QTest::newRow("dev_dep text 0") << QByteArray(R"({"dev_dep":"0"})") << QStringList{svc0, total0};
        QTest::newRow("dev_dep 0") << QByteArray(R"({"dev_dep":0})") << QStringList{svc0, total0};
        QTest::newRow("dev_dep absent") << QByteArray(R"({})") << QStringList{svc0, total0};
        // A text that is no number does not count as above 0, so the row is left out rather than
        // shown with "n/a" in it.
        QTest::newRow("dev_dep garbage") << QByteArray(R"({"dev_dep":"n/a"})") << QStringList{svc0, total0};
        // Whole amounts are written without decimals, and the device deposit comes before the
        // service deposit. The comparison covers the order as well.
        QTest::newRow("dev_dep 800") << QByteArray(R"({"dev_dep":800,"svc_dep":500,"total_due":1699})")
                                     << QStringList{"设备押金=¥800", "服务押金=¥500", "应付合计=¥1699"};
        // Amounts sent as text are read as numbers: "800.5" passes the above-0 test and is written
        // with two decimals, as ¥800.50. The service deposit is absent and still shows ¥0.
        QTest::newRow("dev_dep as text") << QByteArray(R"({"dev_dep":"800.5","total_due":"1199"})")
                                         << QStringList{"设备押金=¥800.50", svc0, "应付合计=¥1199"};
    }
    void detailAmounts() {
        QFETCH(QByteArray, summary);
        // The inner braces hold a string and a value, which nlohmann::json takes as a key and its
        // value, so this is an object with the single member "summary".
        const json doc{{"summary", json::parse(summary.toStdString())}};
        const auto cards = order_detail::sections(readOrderDetail(doc));
        // The card is looked up by its title because its position depends on which optional cards
        // come before it.
        const auto it = std::find_if(cards.begin(), cards.end(), [](const auto &c) { return c.title == QStringLiteral("金额"); });
        // This has to come before the loop, since the iterator must not be dereferenced when no
        // card matched.
        QVERIFY(it != cards.end());
        QStringList rows;
        // Each row becomes "label=value", so one list comparison checks the number of rows, their
        // order and their texts.
        for (const auto &r : it->rows)
            rows << r.label + QLatin1Char('=') + r.value;
        QTEST(rows, "rows");
    }

    // The order's time reads like the rest of the app; a text that is no time stays as written.
    void orderTime_data() {
        QTest::addColumn<QString>("written");
        QTest::addColumn<QString>("shown");
        // The seconds are dropped, not rounded: 16:08:33 reads 16:08.
        QTest::newRow("local, T") << "2026-10-16T16:08:33" << "2026-10-16 16:08";
        QTest::newRow("local, space") << "2026-10-16 16:08" << "2026-10-16 16:08";
        // The expected text is worked out with the machine's own time zone, because a fixed one
        // would hold in a single zone only. At UTC+8, for example, 08:08:33Z reads 16:08.
        QTest::newRow("with a zone") << "2026-10-16T08:08:33Z"
                                     << QDateTime(QDate(2026, 10, 16), QTime(8, 8, 33), Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm");
        QTest::newRow("no time") << "昨天" << "昨天";
    }
    void orderTime() {
        QFETCH(QString, written);
        QTEST(localDateTimeText(written), "shown");
    }

    void detailCards() {
        // Everything absent: the summary shows dashes, no items card, payment not declared.
        auto cards = order_detail::sections(readOrderDetail(json::object()));
        // The items and shipping cards are left out here, so the payment declaration sits at index
        // 2. In the full document below five cards are built and it moves to index 3.
        QCOMPARE(cards.size(), std::size_t(3));
        QCOMPARE(cards[0].title, QStringLiteral("订单概要"));
        for (const auto &row : cards[0].rows)
            QCOMPARE(row.value, QStringLiteral("—"));
        QCOMPARE(cards[2].rows.at(0).value, QStringLiteral("未申报"));

        // The list mixes good and bad entries on purpose. The second is a text instead of an
        // object, and the third has no cycle_cny. The empty term_label must be treated like an
        // absent one.
        const json doc = json::parse(R"({
            "order": {"order_no": "TV9", "status": "shipped", "created_at": "2026-12-01 10:00"},
            "items": [{"tier": "lite", "term": "monthly", "cycle_cny": 399}, "text", {"tier": "pro", "term": "annual"},
                      {"tier": "app_flagship", "term": "quarterly", "cycle_cny": 1707.5}],
            "summary": {"plan_label": "Valdor", "term_label": "", "svc_dep": 500, "total_due": 1699},
            "pay_declared": true,
            "shipping": {"name": "王工", "phone": "139", "address": "深圳"}})");
        cards = order_detail::sections(readOrderDetail(doc));
        QCOMPARE(cards.size(), std::size_t(5));
        QCOMPARE(cards[0].rows.at(0), (order_detail::Row{"订单号", "TV9"}));
        // The label is present but empty, and still gives the dash.
        QCOMPARE(cards[0].rows.at(2), (order_detail::Row{"周期", "—"}));
        QCOMPARE(cards[0].rows.at(3), (order_detail::Row{"状态", "已发货·待收货"}));
        // The time is checked as the last row, whatever stands between it and the status.
        QCOMPARE(cards[0].rows.back(), (order_detail::Row{"下单时间", "2026-12-01 10:00"}));
        QCOMPARE(cards[1].title, QStringLiteral("订单明细"));
        // The entry that is no object keeps its place and number, so the third entry of the
        // document is still 明细 3. A missing price reads ¥0. "pro" and "app_flagship" share one
        // plan name, and 1707.5 is written as ¥1707.50.
        const std::vector<order_detail::Row> items{{"明细 1", "标准版 · 月付 · ¥399"},
                                                   {"明细 2", "— · — · ¥0"},
                                                   {"明细 3", "旗舰版 · 年付 · ¥0"},
                                                   {"明细 4", "旗舰版 · 季付 · ¥1707.50"}};
        QCOMPARE(cards[1].rows, items);
        QCOMPARE(cards[3].rows.at(0).value, QStringLiteral("已申报"));
        QCOMPARE(cards[4].title, QStringLiteral("收货信息"));
        QCOMPARE(cards[4].rows.at(2).value, QStringLiteral("深圳"));

        // A part of the wrong kind counts as empty; "pay_declared" must be exactly true.
        cards = order_detail::sections(readOrderDetail(json::parse(R"({"order": [1], "items": {}, "pay_declared": "true"})")));
        QCOMPARE(cards.size(), std::size_t(3));
        QCOMPARE(cards[2].rows.at(0).value, QStringLiteral("未申报"));
    }

    // ERR_FORBIDDEN replaces the server's text with the page's own wording. For another code the
    // server's text is shown, and with neither code nor text the general failure text remains.
    void detailErrors() {
        QCOMPARE(order_detail::errorText(QStringLiteral("ERR_FORBIDDEN"), QStringLiteral("无权查看该订单")),
                 QStringLiteral("无权查看（非本人订单）"));
        QCOMPARE(order_detail::errorText(QStringLiteral("ERR_NOT_FOUND"), QStringLiteral("订单不存在")), QStringLiteral("订单不存在"));
        QCOMPARE(order_detail::errorText(std::nullopt, {}), QStringLiteral("加载失败"));
    }

    // Amounts as the detail page writes them: "0" when absent, else the money form or the text as sent.
    void detailNum() {
        // Sends one value through the real reader as summary.svc_dep, so reading and writing are
        // tested together. Taking json by value lets the same helper accept 12, 12.5 and "abc".
        auto shown = [](json v) { return order_detail::num(readOrderDetail(json{{"summary", {{"svc_dep", v}}}}).serviceDeposit); };
        QCOMPARE(order_detail::num(SentAmount{}), QStringLiteral("0"));
        QCOMPARE(shown(12), QStringLiteral("12"));
        QCOMPARE(shown(12.5), QStringLiteral("12.50"));
        // The detail page shows an unreadable amount as it was sent. The payment page is stricter
        // and refuses to load on one, see "total unreadable" below.
        QCOMPARE(shown("abc"), QStringLiteral("abc"));
    }

    // An unusable total means no amounts at all, so the page cannot offer to pay 0 by mistake. In
    // the rows with loaded false the rent and total columns are not compared.
    void amounts_data() {
        QTest::addColumn<QByteArray>("document");
        QTest::addColumn<bool>("loaded");
        QTest::addColumn<QString>("rent");
        QTest::addColumn<QString>("total");
        // The rent is the first item's cycle_cny, 399, and not the sum 399 + 1 = 400. The total is
        // taken from the summary.
        QTest::newRow("whole document")
            << QByteArray(R"({"items":[{"cycle_cny":399},{"cycle_cny":1}],"summary":{"svc_dep":0,"dev_dep":800,"total_due":1199}})")
            << true << "399" << "1199";
        QTest::newRow("total as text") << QByteArray(R"({"summary":{"total_due":"312.5"}})") << true << "0" << "312.50";
        // A total of 0 that was really sent loads, unlike the absent, null or unreadable totals
        // below.
        QTest::newRow("a real 0 stays payable") << QByteArray(R"({"summary":{"total_due":0}})") << true << "0" << "0";
        // The first entry is chosen by position. It is no object, so the rent is 0, and the 5 of
        // the second entry is not used in its place.
        QTest::newRow("first item not an object") << QByteArray(R"({"items":["x",{"cycle_cny":5}],"summary":{"total_due":5}})")
                                                  << true << "0" << "5";
        QTest::newRow("total absent") << QByteArray(R"({"summary":{"svc_dep":500}})") << false << "0" << "0";
        QTest::newRow("total unreadable") << QByteArray(R"({"summary":{"total_due":"待定"}})") << false << "0" << "0";
        QTest::newRow("total null") << QByteArray(R"({"summary":{"total_due":null}})") << false << "0" << "0";
        QTest::newRow("no summary") << QByteArray(R"({"items":[]})") << false << "0" << "0";
    }
    void amounts() {
        QFETCH(QByteArray, document);
        QFETCH(bool, loaded);
        const auto a = payment::amountsOf(readOrderDetail(json::parse(document.toStdString())));
        // A mismatch ends the function here, so the block below is reached only when the result
        // agrees with the row.
        QCOMPARE(a.has_value(), loaded);
        if (a) {
            QTEST(a->rent.text(), "rent");
            QTEST(a->totalDue.text(), "total");
        }
    }

    void hardwareTier_data() {
        QTest::addColumn<QString>("tier");
        QTest::addColumn<bool>("hardware");
        QTest::newRow("lite") << "lite" << true;
        QTest::newRow("pro") << "pro" << true;
        // An order whose tier is unknown is treated as hardware, like the codes that are not an
        // exact match.
        QTest::newRow("empty") << "" << true;
        QTest::newRow("app_std") << "app_std" << false;
        QTest::newRow("app_flagship") << "app_flagship" << false;
        QTest::newRow("only the exact codes are software") << "APP_STD" << true;
    }
    void hardwareTier() {
        QFETCH(QString, tier);
        QTEST(payment::isHardware(tier), "hardware");
    }

    void payButton_data() {
        QTest::addColumn<double>("balance");
        QTest::addColumn<double>("total");
        QTest::addColumn<bool>("paying");
        QTest::addColumn<bool>("enabled");
        QTest::addColumn<bool>("busy");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("line");
        QTest::newRow("enough") << 2000.0 << 799.0 << false << true << false << "确认支付 ¥799" << "余额充足，可直接支付";
        // The boundary counts as enough: a balance equal to the total can be paid.
        QTest::newRow("exactly enough") << 799.0 << 799.0 << false << true << false << "确认支付 ¥799" << "余额充足，可直接支付";
        // 312.5 - 300 = 12.5, written with two decimals. The button itself gives no amount, only
        // the line does.
        QTest::newRow("short by 12.50") << 300.0 << 312.5 << false << false << false << "余额不足" << "余额不足，还差 ¥12.50";
        // While a payment runs the button is busy, disabled and without text. The balance line
        // does not depend on the payment and stays as it was.
        QTest::newRow("paying") << 2000.0 << 799.0 << true << false << true << "" << "余额充足，可直接支付";
        QTest::newRow("nothing due, nothing held") << 0.0 << 0.0 << false << true << false << "确认支付 ¥0" << "余额充足，可直接支付";
    }
    void payButton() {
        QFETCH(double, balance);
        QFETCH(double, total);
        QFETCH(bool, paying);
        const auto b = payment::button(yuan(balance), yuan(total), paying);
        QTEST(b.enabled, "enabled");
        QTEST(b.busy, "busy");
        QTEST(b.text, "text");
        // The button and this line are computed separately from the same two amounts; checking
        // both in each row keeps them from contradicting each other.
        QTEST(payment::balanceLine(yuan(balance), yuan(total)), "line");
    }

    // An empty refusal means the payment may go ahead. The address counts only when the hardware
    // flag is set: the software rows leave all three parts empty.
    void payRefusal_data() {
        QTest::addColumn<bool>("hardware");
        QTest::addColumn<QStringList>("address");
        QTest::addColumn<double>("balance");
        QTest::addColumn<QString>("refusal");
        const QStringList full{"王工", "13900001234", "深圳"};
        QTest::newRow("software, enough") << false << QStringList{"", "", ""} << 100.0 << "";
        QTest::newRow("hardware, complete") << true << full << 100.0 << "";
        // A phone made of spaces counts as missing.
        QTest::newRow("hardware, blank phone") << true << QStringList{"王工", "  ", "深圳"} << 100.0 << "请填写完整收货信息";
        // Both rules are broken here, with no address and 0 against 50 due. The address message
        // wins, so the order of the two checks matters.
        QTest::newRow("address before balance") << true << QStringList{"", "", ""} << 0.0 << "请填写完整收货信息";
        QTest::newRow("short") << false << QStringList{"", "", ""} << 10.0 << "账户余额不足，请先充值";
    }
    void payRefusal() {
        QFETCH(bool, hardware);
        QFETCH(QStringList, address);
        QFETCH(double, balance);
        // The amount due is fixed at 50, which makes a balance of 100 enough and 10 short. The
        // three entries are name, phone and address in that order, and each row must supply all
        // three because they are read by index.
        QTEST(payment::payRefusal(hardware, address[0], address[1], address[2], yuan(balance), Money::yuan(50)), "refusal");
    }

    void newOrderCatalogue() {
        using namespace new_order;
        // These are the two codes that the hardwareTier table lists as software, so a change here
        // has to be matched there.
        QCOMPARE(planCode(Tier::std), QStringLiteral("app_std"));
        QCOMPARE(planCode(Tier::flagship), QStringLiteral("app_flagship"));
        QCOMPARE(priceLine(Tier::flagship), QStringLiteral("¥599 / 月"));
        QCOMPARE(priceLine(Tier::std), QStringLiteral("¥299 / 月"));
        // Only the start of the first feature is pinned, so the rest of the wording can change
        // freely.
        QVERIFY(features(Tier::flagship).first().startsWith(QStringLiteral("每月 300G")));
        QVERIFY(features(Tier::std).first().startsWith(QStringLiteral("每月 100G")));
        QCOMPARE(termCode(Term::annual), QStringLiteral("annual"));
        QCOMPARE(termLabel(Term::quarterly), QStringLiteral("季付"));
    }
};

// The tests build no widgets or windows, so a core application is enough and no display is needed.
QTEST_GUILESS_MAIN(TestOrdersView)
#include "test_orders_views.moc"
