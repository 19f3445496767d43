// The account screen's formats and decisions: the whole screen for its inputs, data and money texts,
// the end date, the balance-due warning's six conditions, the service card's thresholds and rows,
// plan rights, transaction rows, pending actions, and the dialogs' rules (top-up amount, quota packs,
// password, auto-renew).
#include "ui/account/account_page_view.h"
#include <QMetaEnum>
#include <QTest>
#include <map>

using namespace tavro;
using namespace tavro::account_page;
using json = nlohmann::json;

namespace {
// Built without a time zone, so it is local time. Day counts in the rows are whole 24-hour days
// from this noon: a cycle ending 2026-03-05 at midnight is 3.5 days ahead and reads as 3. Moving
// this value changes the expected texts of the due-warning and stable-run rows.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0, 0));

// A wallet answer; the balance the fixture leaves out is 0.
Wallet walletFrom(const char *text) {
    // Malformed text throws here, so a typo in a row's JSON ends the test with an exception, not
    // with a failed comparison.
    json j = json::parse(text);
    if (!j.contains("balance"))
        j["balance"] = 0;
    return Wallet::fromJson(j);
}

// The screen's inputs from one JSON text: "quota", "me", "wallet", "history", "device" as the backend
// sends them (absent: not read yet), "quotaFailed", "meFailed", "walletFailed", "network", "status".
Inputs inputsFrom(const QByteArray &text) {
    // The text must be a JSON object, "{}" at the least, because the value() lookups below throw
    // on anything else.
    const json j = json::parse(text.toStdString());
    Inputs in;
    in.now = kNow;
    // Each optional is set just when its key is present. That keeps "not read yet" apart from
    // "read, but empty", the difference between the Loading and Loaded states.
    if (j.contains("quota"))
        in.quota = Quota::fromJson(j["quota"]);
    if (j.contains("me"))
        in.me = Customer::fromJson(j["me"]);
    // Serialised again so that it passes through walletFrom and gets the same default balance. The
    // temporary string lives until the call returns, so the pointer stays valid.
    if (j.contains("wallet"))
        in.wallet = walletFrom(j["wallet"].dump().c_str());
    if (j.contains("history"))
        in.history = QuotaHistory::fromJson(j["history"]);
    if (j.contains("device"))
        in.device = DeviceInfo::fromJson(j["device"]);
    in.quotaFailed = j.value("quotaFailed", false);
    in.meFailed = j.value("meFailed", false);
    in.walletFailed = j.value("walletFailed", false);
    in.networkLabel = QString::fromStdString(j.value("network", std::string()));
    // A status that is not in this table makes at() throw, so a misspelt name in a row cannot pass
    // as disconnected; leaving the key out does mean disconnected.
    static const std::map<std::string, ConnStatus> statuses{{"disconnected", ConnStatus::disconnected},
                                                            {"connecting", ConnStatus::connecting},
                                                            {"connected", ConnStatus::connected},
                                                            {"reconnecting", ConnStatus::reconnecting},
                                                            {"error", ConnStatus::error}};
    in.status = statuses.at(j.value("status", std::string("disconnected")));
    return in;
}

// Works for enums registered with Qt's meta-object system. A value without a key gives a null
// pointer from valueToKey and so an empty text, which then fails the row's comparison.
template <typename E>
QString keyOf(E value) {
    return QString::fromLatin1(QMetaEnum::fromType<E>().valueToKey(int(value)));
}

// The view's fields in text form, so a row names only the ones it is about.
std::map<QString, QString> fieldsOf(const View &v) {
    // Each day becomes "day=usedMb", for example "2026-02-28=5". QString::number keeps six
    // significant digits of a double, so expected values in the rows should stay within that.
    QStringList days;
    for (const TrafficDay &d : v.chartSeries)
        days << d.day + QLatin1Char('=') + QString::number(d.usedMb);
    QStringList rows;
    for (const TxnView &t : v.txnRows)
        rows << t.typeLabel + QLatin1Char(' ') + t.amountText;
    // These keys are the names a row may use in its "field=value" texts; a new field of the view
    // has to be added here before a row can check it. A chart that is not shown reads "hidden",
    // which differs from the empty text of a shown chart without days.
    return {{"serviceState", keyOf(v.serviceState)}, {"title", v.card.title}, {"remaining", v.card.remaining},
            {"usage", v.card.usage}, {"bar", keyOf(v.card.barTone)}, {"warning", v.card.warningText},
            {"exitIp", v.card.exitIp}, {"pill", v.card.pill}, {"stableRun", v.card.stableRun},
            {"statusLabel", v.statusLabel}, {"statusTone", keyOf(v.statusTone)},
            {"chart", v.chartShown ? days.join(QLatin1Char(',')) : QStringLiteral("hidden")},
            {"chartRemainingMb", QString::number(v.chartRemainingMb)}, {"meState", keyOf(v.meState)},
            {"plan", v.plan.name}, {"endDate", v.plan.endDate}, {"name", v.name}, {"phone", v.phone},
            {"walletState", keyOf(v.walletState)}, {"balance", v.balanceText}, {"due", v.dueWarning},
            {"count", v.txnCountLine}, {"rows", rows.join(QLatin1Char(','))}};
}

// Builds a backend answer for the dialog tests. Null data, the default, becomes an absent
// optional, while an empty object "{}" stays present; the auto-renew rows depend on that
// difference.
Result<JsonObject> answer(bool ok, const QString &msg, std::optional<QString> code = {}, JsonObject data = nullptr) {
    return Result<JsonObject>(ok, msg, std::move(code), 200, data.is_null() ? std::nullopt : std::optional<JsonObject>(data));
}
} // namespace

// Qt Test pairs each slot with its "_data" slot: the latter fills a table and the former runs once
// per row, fetching columns by the same names and types. Slots such as compute, fmtData and
// planRights hide the namespace functions of the same name inside the class, so calls to those
// need the account_page:: prefix.
class TestAccountPageView : public QObject {
    Q_OBJECT
private slots:
    // One row: the screen's inputs and the fields of its view they decide ("field=value").
    void compute_data() {
        QTest::addColumn<QByteArray>("inputs");
        QTest::addColumn<QStringList>("shown");
        // Shared by several rows and written without outer braces, so that each row can add its
        // own keys. In GB the numbers are 100 in total, 1.5 used and 98.5 left.
        const QByteArray line = R"("quota":{"quota_total_mb":102400,"used_mb":1536,"quota_remaining_mb":100864,"has_device":true})";
        QTest::newRow("nothing read yet")
            << QByteArray("{}")
            << QStringList{"serviceState=Loading", "meState=Loading", "walletState=Loading", "chart=hidden",
                           "statusLabel=未连接", "statusTone=Muted", "title=", "name=", "balance="};
        // A failure turns Loading into Error where there is no earlier value to show.
        QTest::newRow("every read failed")
            << QByteArray(R"({"quotaFailed":true,"meFailed":true,"walletFailed":true})")
            << QStringList{"serviceState=Error", "meState=Error", "walletState=Error", "title=", "name=", "balance="};
        // The failed flags are set here too, but a value that was read wins over them, so a failed
        // refresh does not blank the screen.
        QTest::newRow("a value read before a failure stays")
            << QByteArray("{" + line + R"(,"quotaFailed":true,"me":{},"meFailed":true,"wallet":{"balance":3},"walletFailed":true})")
            << QStringList{"serviceState=Loaded", "meState=Loaded", "walletState=Loaded", "balance=3"};
        // has_device false is an answer in itself: the state is Empty even with quotaFailed set,
        // and the history that arrived is not charted.
        QTest::newRow("no line yet")
            << QByteArray(R"({"quota":{"has_device":false},"quotaFailed":true,"history":{"series":[{"day":"2026-02-28","used_mb":5}]}})")
            << QStringList{"serviceState=Empty", "title=", "remaining=", "chart=hidden", "chartRemainingMb=0"};
        QTest::newRow("the line with its history")
            << QByteArray("{" + line + R"(,"history":{"series":[{"day":"2026-02-28","used_mb":5},{"day":"2026-03-01","used_mb":0.5}]}})")
            << QStringList{"serviceState=Loaded", "title=海外专线", "remaining=98.5 GB", "usage=已用 1.5 GB · 共 100 GB",
                           "bar=Success", "warning=", "chart=2026-02-28=5,2026-03-01=0.5", "chartRemainingMb=100864"};
        // 4 of 100 MB left is a ratio of 0.04, under the 0.05 limit, hence Danger and the stronger
        // of the two warnings.
        QTest::newRow("a line running low")
            << QByteArray(R"({"quota":{"quota_total_mb":100,"used_mb":96,"quota_remaining_mb":4,"has_device":true}})")
            << QStringList{"bar=Danger", "warning=流量即将耗尽", "remaining=4 MB"};
        QTest::newRow("history without the quota") << QByteArray(R"({"history":{"series":[]}})") << QStringList{"chart=hidden"};
        // With a line number the title changes from the general 海外专线 to the numbered form. From
        // 2026-02-01 12:00 to now is exactly 28 days, February 2026 having 28.
        QTest::newRow("the device's rows")
            << QByteArray("{" + line + R"(,"device":{"line_no":"LA-0042","masked_ip":"45.77.*.*","assigned_at":"2026-02-01T12:00:00"},"network":"住宅网络","status":"connected"})")
            << QStringList{"title=专线号 LA-0042", "exitIp=45.77.*.*", "pill=住宅专线", "stableRun=已稳定运行 28 天",
                           "statusLabel=已连接", "statusTone=Success"};
        // Device data alone does not bring up the card; the quota's has_device decides, even when
        // a line number and an address are present.
        QTest::newRow("a device without a line shows no card")
            << QByteArray(R"({"quota":{"has_device":false},"device":{"line_no":"LA-0042","masked_ip":"45.77.*.*"}})")
            << QStringList{"serviceState=Empty", "title=", "exitIp="};
        // Missing name and phone show a dash, but a missing end date shows nothing, since no
        // wallet has been read to supply it.
        QTest::newRow("a customer without name or phone")
            << QByteArray(R"({"me":{"plan":"app_std"}})") << QStringList{"meState=Loaded", "plan=标准版", "name=—", "phone=—", "endDate="};
        // The end date comes from the wallet and not from the customer, so it is shown even while
        // the plan is unknown and reads as a dash.
        QTest::newRow("the customer with the wallet's cycle")
            << QByteArray(R"({"me":{"name":"王工","phone":"139"},"wallet":{"billing_current":{"cycle_end":"2026-03-21T00:00:00"}}})")
            << QStringList{"name=王工", "phone=139", "plan=—", "endDate=有效期至 2026-03-21"};
        QTest::newRow("a named plan ends with the wallet's cycle")
            << QByteArray(R"({"me":{"plan":"pro"},"wallet":{"billing_current":{"cycle_end":"2026-03-21T00:00:00"}}})")
            << QStringList{"plan=旗舰版", "endDate=有效期至 2026-03-21"};
        // The count line says 2 although one row is listed: the transaction with the amount "x" is
        // counted but cannot be shown. The warning appears because 12.50 is less than 599 and the
        // cycle ends in 3.5 days, cut to 3.
        QTest::newRow("the wallet")
            << QByteArray(R"({"wallet":{"balance":12.5,"transactions":[{"type":"topup","amount":30},{"amount":"x"}],)"
                          R"("billing_current":{"paid":0,"amount":599,"cycle_end":"2026-03-05"}}})")
            << QStringList{"walletState=Loaded", "balance=12.50", "count=近 2 笔流水", "rows=充值 +¥30",
                           "due=专线将于 3 天后到期·余额 ¥12.50 不足应缴 ¥599·建议及时充值"};
        // A balance of zero is shown as "0"; the empty balance text belongs to a wallet that has
        // not been read.
        QTest::newRow("an empty wallet") << QByteArray(R"({"wallet":{"balance":0}})") << QStringList{"balance=0", "count=", "rows=", "due="};
        QTest::newRow("reconnecting") << QByteArray(R"({"status":"reconnecting"})") << QStringList{"statusLabel=正在重连…", "statusTone=Warning"};
        QTest::newRow("a connection error") << QByteArray(R"({"status":"error"})") << QStringList{"statusLabel=连接异常", "statusTone=Danger"};
    }
    void compute() {
        QFETCH(QByteArray, inputs);
        QFETCH(QStringList, shown);
        const auto fields = fieldsOf(account_page::compute(inputsFrom(inputs)));
        for (const QString &pair : shown) {
            // Splits at the first "=" alone, because chart values contain more of them:
            // "chart=2026-02-28=5" names the field "chart".
            const QString field = pair.section(QLatin1Char('='), 0, 0);
            // Checked before at(), which would throw on an unknown key; this way the failure names
            // the misspelt field.
            QVERIFY2(fields.count(field), qPrintable(field));
            // Compares the whole pair, so the value needs no parsing and a failure shows which
            // field differed.
            QCOMPARE(field + QLatin1Char('=') + fields.at(field), pair);
        }
    }

    void fmtData_data() {
        QTest::addColumn<double>("mb");
        QTest::addColumn<QString>("text");
        QTest::newRow("zero") << 0.0 << "0 MB";
        QTest::newRow("rounds down") << 1023.4 << "1023 MB";
        // The unit is chosen before rounding: 1023.6 is below 1024, so it stays in MB and then
        // rounds to 1024 instead of turning into 1 GB.
        QTest::newRow("rounds up, still MB") << 1023.6 << "1024 MB";
        // Rounding half to even would give 10 here.
        QTest::newRow("half away from zero") << 10.5 << "11 MB";
        QTest::newRow("one GB") << 1024.0 << "1 GB";
        QTest::newRow("one decimal") << 1126.4 << "1.1 GB";
        QTest::newRow("half GB") << 1536.0 << "1.5 GB";
        // 1100 / 1024 is about 1.074, which rounds to one decimal as 1.1.
        QTest::newRow("1100") << 1100.0 << "1.1 GB";
        QTest::newRow("two GB") << 2048.0 << "2 GB";
        QTest::newRow("100 GB") << 102400.0 << "100 GB";
        // Whether the number is whole is also decided before rounding: 2047 / 1024 is about 1.999,
        // not whole, so it keeps its decimal and reads 2.0, while exactly 2048 reads 2.
        QTest::newRow("not whole keeps a decimal") << 2047.0 << "2.0 GB";
    }
    void fmtData() {
        QFETCH(double, mb);
        QFETCH(QString, text);
        QCOMPARE(account_page::fmtData(mb), text);
    }

    void billingEndDate_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("date"); // "-" for none
        // The date is the first ten characters of the backend's text; the time part is dropped.
        QTest::newRow("date-time") << R"({"billing_current":{"cycle_end":"2025-07-01T00:00:00"}})" << "2025-07-01";
        // Eight characters, so there is nothing to cut. The text is passed on without being
        // checked as a date, unlike in the due warning, which refuses such a short form.
        QTest::newRow("short text unchanged") << R"({"billing_current":{"cycle_end":"2025-7-1"}})" << "2025-7-1";
        QTest::newRow("empty") << R"({"billing_current":{"cycle_end":""}})" << "-";
        QTest::newRow("not a text") << R"({"billing_current":{"cycle_end":20250701}})" << "-";
        // A billing_current that is not an object must be treated as having no cycle, not cause an
        // error.
        QTest::newRow("no cycle") << R"({"billing_current":"x"})" << "-";
    }
    void billingEndDate() {
        QFETCH(QString, body);
        QFETCH(QString, date);
        // The "-" stands in for an absent result, so a row expecting none would fail if an empty
        // text were returned.
        QCOMPARE(account_page::billingEndDate(walletFrom(body.toUtf8().constData())).value_or(QStringLiteral("-")), date);
        // A wallet not read yet has no end date either. This does not depend on the row and simply
        // repeats with each one.
        QVERIFY(!account_page::billingEndDate(std::nullopt));
    }

    // All six conditions, one failing at a time; now is 2026-03-01 12:00.
    void balanceDueWarning_data() {
        QTest::addColumn<QString>("body");
        QTest::addColumn<QString>("text"); // "" for no warning
        // The first arg() fills the days; the two-text arg() then fills %2 and %3 together, the
        // balance before the amount due.
        const QString due = QStringLiteral("专线将于 %1 天后到期·余额 %2 不足应缴 %3·建议及时充值");
        QTest::newRow("shown") << R"({"balance":12.5,"billing_current":{"paid":0,"amount":599,"cycle_end":"2026-03-05"}})"
                               << due.arg(3).arg(QStringLiteral("¥12.50"), QStringLiteral("¥599"));
        // False counts as unpaid just like 0, and the amount may come as text: "299.5" is read as
        // a number and shown with two decimals. Midnight on March 8 is 6.5 days away, shown as 6.
        QTest::newRow("paid false, amount as text")
            << R"({"balance":100,"billing_current":{"paid":false,"amount":"299.5","cycle_end":"2026-03-08T00:00:00"}})"
            << due.arg(6).arg(QStringLiteral("¥100"), QStringLiteral("¥299.50"));
        // The cycle ended more than nine days ago; the count stops at 0 instead of going negative,
        // and the warning still appears.
        QTest::newRow("ended cycle shows 0 days")
            << R"({"balance":0,"billing_current":{"paid":0,"amount":299,"cycle_end":"2026-02-20"}})" << due.arg(0).arg(QStringLiteral("¥0"), QStringLiteral("¥299"));
        QTest::newRow("no cycle") << R"({"balance":0})" << "";
        QTest::newRow("paid 1") << R"({"balance":0,"billing_current":{"paid":1,"amount":299,"cycle_end":"2026-03-05"}})" << "";
        // Unpaid means the number 0 or the value false. The text "0" does not count, and neither
        // does a missing field in the next row, so an unclear answer gives no warning.
        QTest::newRow("paid the text 0") << R"({"balance":0,"billing_current":{"paid":"0","amount":299,"cycle_end":"2026-03-05"}})" << "";
        QTest::newRow("paid absent") << R"({"balance":0,"billing_current":{"amount":299,"cycle_end":"2026-03-05"}})" << "";
        QTest::newRow("amount unparsable") << R"({"balance":0,"billing_current":{"paid":0,"amount":"abc","cycle_end":"2026-03-05"}})" << "";
        QTest::newRow("amount zero") << R"({"balance":0,"billing_current":{"paid":0,"amount":0,"cycle_end":"2026-03-05"}})" << "";
        // Equal is enough: the balance has to be strictly below the amount due for the warning to
        // show.
        QTest::newRow("balance covers it") << R"({"balance":299,"billing_current":{"paid":0,"amount":299,"cycle_end":"2026-03-05"}})" << "";
        QTest::newRow("short end date") << R"({"balance":0,"billing_current":{"paid":0,"amount":299,"cycle_end":"2026-3-5"}})" << "";
        // This text is exactly ten characters long, as a real date is, so a length check alone
        // would let it through; reading it as a date has to fail.
        QTest::newRow("end not a date") << R"({"balance":0,"billing_current":{"paid":0,"amount":299,"cycle_end":"soon, soon"}})" << "";
        // Midnight on March 10 is 8.5 days away, 8 whole days, which is past the limit of 7.
        QTest::newRow("more than 7 days") << R"({"balance":0,"billing_current":{"paid":0,"amount":299,"cycle_end":"2026-03-10"}})" << "";
    }
    void balanceDueWarning() {
        QFETCH(QString, body);
        QFETCH(QString, text);
        QCOMPARE(account_page::balanceDueWarning(walletFrom(body.toUtf8().constData()), kNow).value_or(QString()), text);
    }

    void quotaThresholds_data() {
        QTest::addColumn<double>("used");
        QTest::addColumn<Tone>("bar");
        QTest::addColumn<QString>("warning");
        QTest::newRow("healthy") << 10.0 << Tone::Success << "";
        // The limits are strict, so exactly 0.2 left is still healthy. This row is sensitive to
        // arithmetic: 1 - 0.8 in doubles falls just under 0.2 and would give Warning, while (100 -
        // 80) / 100 gives 0.2 itself.
        QTest::newRow("exactly 0.2 left") << 80.0 << Tone::Success << "";
        QTest::newRow("below 0.2") << 80.5 << Tone::Warning << "流量剩余不足 20%";
        QTest::newRow("exactly 0.05 left") << 95.0 << Tone::Warning << "流量剩余不足 20%";
        QTest::newRow("below 0.05") << 95.5 << Tone::Danger << "流量即将耗尽";
        // Use beyond the total must count as nothing left, not as a ratio that slips past the
        // checks.
        QTest::newRow("over the total") << 150.0 << Tone::Danger << "流量即将耗尽";
    }
    void quotaThresholds() {
        QFETCH(double, used);
        QFETCH(Tone, bar);
        QFETCH(QString, warning);
        // The remaining amount is not set, so the tone has to follow from the total and the used
        // amount, not from quotaRemainingMb.
        Quota q;
        q.quotaTotalMb = 100;
        q.usedMb = used;
        const ServiceCard card = serviceCard(q, std::nullopt, {}, kNow);
        QCOMPARE(card.barTone, bar);
        // The flag and the text must agree, so that no empty warning is shown and no text stays
        // hidden.
        QCOMPARE(card.warningShown, !warning.isEmpty());
        QCOMPARE(card.warningText, warning);
    }

    void noQuotaIsExhausted() {
        Quota q; // a device-holding customer without any quota
        q.hasDevice = true;
        const ServiceCard card = serviceCard(q, std::nullopt, {}, kNow);
        // Nothing used of nothing gives a ratio of 0, not the NaN of 0 / 0. The tone is still
        // Danger, so it cannot be taken from usedRatio alone: a ratio of 0 would otherwise look
        // healthy.
        QCOMPARE(card.usedRatio, 0.0);
        QCOMPARE(card.barTone, Tone::Danger);
        QCOMPARE(card.warningText, QStringLiteral("流量即将耗尽"));
    }

    void serviceCardRows_data() {
        QTest::addColumn<QString>("lineNo");  // "-" for absent
        QTest::addColumn<QString>("maskedIp"); // "-" for absent
        QTest::addColumn<QString>("network");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("exitIp");
        QTest::addColumn<QString>("pill");
        QTest::newRow("full") << "LA-0042" << "45.77.*.*" << "住宅网络" << "专线号 LA-0042" << "45.77.*.*" << "住宅专线";
        // The pill comes from the network label, so without a label it is missing even though the
        // address is shown.
        QTest::newRow("no label, no pill") << "LA-0042" << "45.77.*.*" << "" << "专线号 LA-0042" << "45.77.*.*" << "";
        // 确认中 is a placeholder in the address field, not an address, so the address and its pill
        // both disappear. The line number is present but empty here, and falls back to the general
        // title like an absent one.
        QTest::newRow("confirming hides the row") << "" << "确认中" << "住宅网络" << "海外专线" << "" << "";
        // The two dashes differ: the plain hyphen is this table's mark for an absent field, while
        // the long dash is a real value passed to the card, which treats it as no address.
        QTest::newRow("dash hides the row") << "-" << "—" << "住宅网络" << "海外专线" << "" << "";
        QTest::newRow("no device data") << "-" << "-" << "住宅网络" << "海外专线" << "" << "";
    }
    void serviceCardRows() {
        QFETCH(QString, lineNo);
        QFETCH(QString, maskedIp);
        QFETCH(QString, network);
        QFETCH(QString, title);
        QFETCH(QString, exitIp);
        QFETCH(QString, pill);
        DeviceInfo d;
        if (lineNo != u"-")
            d.lineNo = lineNo;
        if (maskedIp != u"-")
            d.maskedIp = maskedIp;
        // The same quota serves every row, so the remaining and usage texts checked below must not
        // change with the device's data.
        Quota q;
        q.quotaTotalMb = 102400;
        q.usedMb = 1536;
        q.quotaRemainingMb = 100864;
        q.hasDevice = true;
        const ServiceCard card = serviceCard(q, d, network, kNow);
        QCOMPARE(card.title, title);
        QCOMPARE(card.exitIp, exitIp);
        QCOMPARE(card.pill, pill);
        QCOMPARE(card.remaining, QStringLiteral("98.5 GB"));
        QCOMPARE(card.usage, QStringLiteral("已用 1.5 GB · 共 100 GB"));
        // assignedAt is not set in these rows, and without it there is no running-time line.
        QVERIFY(card.stableRun.isEmpty());
    }

    void stableRun_data() {
        QTest::addColumn<int>("hoursAgo");
        QTest::addColumn<QString>("text");
        // A start five hours ahead, as a clock difference could give, reads as enabled today and
        // not as a negative number of days.
        QTest::newRow("future") << -5 << "今日启用";
        QTest::newRow("under a day") << 23 << "今日启用";
        QTest::newRow("one day") << 24 << "已稳定运行 1 天";
        // 963 hours are 40.125 days; the part of a day is dropped.
        QTest::newRow("forty days") << 40 * 24 + 3 << "已稳定运行 40 天";
    }
    void stableRun() {
        QFETCH(int, hoursAgo);
        QFETCH(QString, text);
        DeviceInfo d;
        // Turns hours ago into a start time. A negative count gives positive seconds and so a time
        // after now.
        d.assignedAt = kNow.addSecs(-3600LL * hoursAgo);
        QCOMPARE(serviceCard(Quota{}, d, {}, kNow).stableRun, text);
    }

    // Connecting and reconnecting share the Warning tone; the other three states each have their
    // own.
    void statusDot_data() {
        QTest::addColumn<ConnStatus>("status");
        QTest::addColumn<Tone>("tone");
        QTest::newRow("disconnected") << ConnStatus::disconnected << Tone::Muted;
        QTest::newRow("connecting") << ConnStatus::connecting << Tone::Warning;
        QTest::newRow("connected") << ConnStatus::connected << Tone::Success;
        QTest::newRow("reconnecting") << ConnStatus::reconnecting << Tone::Warning;
        QTest::newRow("error") << ConnStatus::error << Tone::Danger;
    }
    void statusDot() {
        QFETCH(ConnStatus, status);
        QFETCH(Tone, tone);
        QCOMPARE(statusDotTone(status), tone);
    }

    void planRights_data() {
        QTest::addColumn<QString>("customer");
        QTest::addColumn<QString>("wallet"); // "" for a wallet still loading
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("price");
        QTest::addColumn<QString>("end");
        QTest::addColumn<QString>("seats");
        QTest::addColumn<QString>("deposit");
        QTest::newRow("standard") << R"({"plan":"app_std","deposit_paid_cny":500})" << R"({"billing_current":{"cycle_end":"2026-03-21"}})"
                                  << "标准版" << "¥299 / 月" << "有效期至 2026-03-21" << "最多 5 台" << "¥500";
        // The wallet is still loading, so the end date stays empty while name, price and seats,
        // which need the customer alone, are already there. A deposit of 0 gives no text instead
        // of ¥0.
        QTest::newRow("hardware flagship") << R"({"plan":"pro","deposit_paid_cny":0})" << "" << "旗舰版" << "¥599 / 月" << ""
                                           << "最多 30 台" << "";
        // The plan code lite shows the same name, price and seats as app_std. The wallet is read
        // here but has no cycle, which also leaves the end date empty.
        QTest::newRow("lite") << R"({"plan":"lite"})" << R"({})" << "标准版" << "¥299 / 月" << "" << "最多 5 台" << "";
        // Without a plan the seats text becomes a general line about managing devices. The deposit
        // sent as text gives no deposit text.
        QTest::newRow("no plan") << R"({"deposit_paid_cny":"500"})" << R"({})" << "—" << "" << "" << "查看和管理已登录设备" << "";
    }
    void planRights() {
        QFETCH(QString, customer);
        QFETCH(QString, wallet);
        QFETCH(QString, name);
        QFETCH(QString, price);
        QFETCH(QString, end);
        QFETCH(QString, seats);
        QFETCH(QString, deposit);
        std::optional<Wallet> w;
        if (!wallet.isEmpty())
            w = walletFrom(wallet.toUtf8().constData());
        const PlanRights p = account_page::planRights(Customer::fromJson(json::parse(customer.toStdString())), w);
        // The order must match the struct's fields; the five texts are alike in type, so a swap
        // would still compile. The last value is a flag, true in the rows where a plan is known.
        QCOMPARE(p, (PlanRights{name, price, end, seats, deposit, name != u"—"}));
    }

    void transactions() {
        // Entry 0 is the one credit, entries 1 to 24 are payments, and a plain text is added at
        // the end as an entry of the wrong kind.
        json txns = json::array();
        for (int i = 0; i < 25; ++i)
            txns.push_back({{"type", i == 0 ? "topup" : "order_pay"}, {"amount", i == 0 ? 30.0 : -12.5},
                            {"created_at", "2026-02-01T10:00:00"}, {"description", i == 0 ? "微信转账充值" : ""}});
        txns.push_back("not an object");
        const Wallet w = Wallet::fromJson(json{{"balance", 1}, {"transactions", txns}});
        // 25, not 26: the entry that is not an object is not counted.
        QCOMPARE(txnCountLine(w), QStringLiteral("近 25 笔流水"));
        const QList<TxnView> rows = txnRows(w);
        // The list stops at 20 rows, while the count line above still gives the full 25.
        QCOMPARE(rows.size(), 20);
        QCOMPARE(rows[0].typeLabel, QStringLiteral("充值"));
        QCOMPARE(rows[0].amountText, QStringLiteral("+¥30"));
        QVERIFY(rows[0].isCredit);
        QCOMPARE(rows[0].createdAt, QStringLiteral("2026-02-01"));
        // The sign stands before the currency mark, and an amount that is not whole gets two
        // decimals.
        QCOMPARE(rows[1].amountText, QStringLiteral("-¥12.50"));
        QVERIFY(!rows[1].isCredit);
        QCOMPARE(txnCountLine(Wallet{}), QString());
        // A transaction whose amount is no number is left out rather than shown wrong.
        const Wallet odd = Wallet::fromJson(json{{"balance", 0}, {"transactions", json::array({{{"amount", "x"}}, {{"amount", 5}}})}});
        QCOMPARE(txnRows(odd).size(), 1);
        const Wallet unreadable = Wallet::fromJson(json{{"balance", 0}, {"transactions", json::array({{{"amount", "x"}}})}});
        QVERIFY(txnRows(unreadable).isEmpty());
        QCOMPARE(txnCountLine(unreadable), QString()); // never beside "暂无交易记录"
    }

    void pendingDialog_data() {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("dialog");
        QTest::newRow("quota") << "quota" << "quota";
        QTest::newRow("topup") << "topup" << "topup";
        // An action without a dialog on this screen opens nothing, the same as no action at all.
        QTest::newRow("other") << "orders" << "";
        QTest::newRow("none") << "" << "";
    }
    void pendingDialog() {
        QFETCH(QString, action);
        QFETCH(QString, dialog);
        QCOMPARE(account_page::pendingDialog(action), dialog);
    }

    void topupAmount_data() {
        QTest::addColumn<QString>("custom");
        QTest::addColumn<QString>("button");
        // In cents, so 12.5 yuan is 1250. The preset in every row is 500 yuan, used when the typed
        // text is blank.
        QTest::addColumn<qint64>("sentCents");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("preset") << "" << "充值 ¥500" << 50000LL << "";
        QTest::newRow("blank is the preset") << "   " << "充值 ¥500" << 50000LL << "";
        QTest::newRow("the button shows what is sent") << "12.5" << "充值 ¥12.50" << 1250LL << "";
        QTest::newRow("two decimals") << " 10.05 " << "充值 ¥10.05" << 1005LL << "";
        QTest::newRow("exactly 10") << "10" << "充值 ¥10" << 1000LL << "";
        // The button shows the amount typed even when it is refused; the minimum is reported by
        // the refusal text alone.
        QTest::newRow("below minimum") << "9.99" << "充值 ¥9.99" << 999LL << "最低充值 ¥10";
        QTest::newRow("exactly the maximum") << "50000.00" << "充值 ¥50000" << 5000000LL << "";
        // Above the maximum the button drops the amount. The 0 in the cents column is a filler
        // here, which the test does not compare.
        QTest::newRow("a cent above the maximum") << "50000.01" << "充值" << 0LL << "单笔充值最多 ¥50000";
        // 20 digits do not fit a 64-bit integer, so this has to be caught as too large before it
        // can overflow into some other amount.
        QTest::newRow("twenty digits") << "99999999999999999999" << "充值" << 0LL << "单笔充值最多 ¥50000";
        // Plain letters count as zero and so fall under the minimum, unlike the rows below, which
        // get the format message.
        QTest::newRow("letters read as 0") << "abc" << "充值 ¥0" << 0LL << "最低充值 ¥10";
        const QString format = QStringLiteral("请输入正确的金额（整数或最多两位小数）");
        // Common floating-point parsers accept nan, inf and 1e9 as numbers, so these spellings
        // need an explicit refusal.
        QTest::newRow("nan") << "nan" << "充值 ¥0" << 0LL << format;
        QTest::newRow("inf") << "inf" << "充值 ¥0" << 0LL << format;
        QTest::newRow("exponent") << "1e9" << "充值 ¥0" << 0LL << format;
        // A third decimal is refused, not rounded, so the amount sent cannot differ from the
        // amount typed.
        QTest::newRow("three decimals") << "10.001" << "充值 ¥0" << 0LL << format;
        QTest::newRow("negative") << "-50" << "充值 ¥0" << 0LL << format;
    }
    void topupAmount() {
        QFETCH(QString, custom);
        QFETCH(QString, button);
        QFETCH(qint64, sentCents);
        QFETCH(QString, refusal);
        const TopupAmount a = account_page::topupAmount(500, custom);
        QCOMPARE(topupButtonText(a), button);
        // Skipped just for an amount that is expected to be refused and is too large. If a row
        // expects no refusal but the amount is marked too large, the cents are still compared.
        if (refusal.isEmpty() || !a.tooLarge)
            QCOMPARE(a.value.cents(), sentCents);
        QCOMPARE(topupRefusal(a), refusal);
    }

    // A chip looks chosen whenever the amount is its value, typed or chosen.
    void selectedChip() {
        QCOMPARE(account_page::selectedChip(account_page::topupAmount(500, QString())), 500);
        // The typed text wins over the preset, and the comparison is by value, so "1000.00"
        // selects the 1000 chip. 0 in the next checks means that no chip is selected.
        QCOMPARE(account_page::selectedChip(account_page::topupAmount(500, QStringLiteral("1000.00"))), 1000);
        QCOMPARE(account_page::selectedChip(account_page::topupAmount(500, QStringLiteral("12.5"))), 0);
        QCOMPARE(account_page::selectedChip(account_page::topupAmount(500, QStringLiteral("abc"))), 0);
    }

    void topupResult() {
        // The backend's message is shown when there is one; these fixed texts stand in for an
        // empty message, one for each outcome.
        QCOMPARE(topupResultText(answer(true, {})), QStringLiteral("充值申请已提交"));
        QCOMPARE(topupResultText(answer(false, {})), QStringLiteral("提交失败，请重试"));
        QCOMPARE(topupResultText(answer(true, QStringLiteral("请转账并备注单号 TP1"))), QStringLiteral("请转账并备注单号 TP1"));
    }

    void packOutcome_data() {
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("msg");
        QTest::addColumn<QString>("code");
        QTest::addColumn<bool>("bought");
        QTest::addColumn<QString>("snack");
        QTest::addColumn<bool>("offerTopup");
        QTest::newRow("ok") << true << "" << "" << true << "加购成功，流量已到账" << false;
        QTest::newRow("ok with msg") << true << "已到账" << "" << true << "已到账" << false;
        // The error code, not the message, leads to the top-up offer, so it works even when the
        // backend sends no text.
        QTest::newRow("balance, empty msg") << false << "" << "ERR_BALANCE" << false << "余额不足，请先充值" << true;
        QTest::newRow("other failure") << false << "" << "ERR_SKU" << false << "加购失败，请重试" << false;
        QTest::newRow("other failure with msg") << false << "请先开通专线" << "ERR_NO_EGRESS" << false << "请先开通专线" << false;
    }
    void packOutcome() {
        QFETCH(bool, ok);
        QFETCH(QString, msg);
        QFETCH(QString, code);
        QFETCH(bool, bought);
        QFETCH(QString, snack);
        QFETCH(bool, offerTopup);
        // An empty code column becomes an absent code, as in an answer that carries none.
        const Outcome o = account_page::packOutcome(answer(ok, msg, code.isEmpty() ? std::nullopt : std::optional(code)));
        QCOMPARE(o.ok, bought);
        // The dialog closes on success alone; after a failure it stays open so the customer can
        // try again or top up.
        QCOMPARE(o.close, bought);
        QCOMPARE(o.text, snack);
        QCOMPARE(o.action, offerTopup ? QStringLiteral("去充值") : QString());
    }

    void passwordRefusal_data() {
        QTest::addColumn<QString>("oldPw");
        QTest::addColumn<QString>("newPw");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("refusal");
        QTest::newRow("old empty") << "" << "abcdef" << "abcdef" << "请输入原密码";
        QTest::newRow("five characters") << "old" << "abcde" << "abcde" << "新密码至少 6 位";
        QTest::newRow("different confirmation") << "old" << "abcdef" << "abcdeg" << "两次输入的新密码不一致";
        // The new password has a trailing space that the confirmation lacks. Trimming either field
        // would make them match and hide a password the customer did not mean to type.
        QTest::newRow("spaces count as typed") << "old" << "abcdef " << "abcdef" << "两次输入的新密码不一致";
        // A single space is enough as the old password: it is tested for being empty, not for
        // being blank.
        QTest::newRow("fine") << " " << "abcdef" << "abcdef" << "";
    }
    void passwordRefusal() {
        QFETCH(QString, oldPw);
        QFETCH(QString, newPw);
        QFETCH(QString, confirm);
        QFETCH(QString, refusal);
        QCOMPARE(account_page::passwordRefusal(oldPw, newPw, confirm), refusal);
    }

    void autoRenew_data() {
        QTest::addColumn<QString>("data");
        QTest::addColumn<int>("state"); // -1 unknown, 0 off, 1 on
        QTest::newRow("true") << R"({"auto_renew":true})" << 1;
        QTest::newRow("false") << R"({"auto_renew":false})" << 0;
        QTest::newRow("number 1") << R"({"auto_renew":1})" << 1;
        // The number 1 means on, but the text "1" reads as off, and so does a missing field as
        // long as the answer carries data.
        QTest::newRow("text 1") << R"({"auto_renew":"1"})" << 0;
        QTest::newRow("missing") << R"({})" << 0;
    }
    void autoRenew() {
        QFETCH(QString, data);
        QFETCH(int, state);
        const auto v = autoRenewFrom(answer(true, {}, {}, json::parse(data.toStdString())));
        // The condition tests whether there is a value, not whether it is true: a known "off"
        // gives 0, and an absent one gives -1.
        QCOMPARE(v ? int(*v) : -1, state);
        // A failed answer leaves the state unknown even if its data says true.
        QVERIFY(!autoRenewFrom(answer(false, {}, {}, json{{"auto_renew", true}})));
        // Success without any data is unknown too, unlike the empty object in the "missing" row,
        // which reads as off.
        QVERIFY(!autoRenewFrom(answer(true, {})));
    }
};

// Creates the application object and runs the slots above. The moc file has to be included after
// it because a Q_OBJECT class defined in a .cpp file has its generated code compiled into that
// same file.
QTEST_MAIN(TestAccountPageView)
#include "test_account_page_view.moc"
