// The connection screen's decisions: rates, hints, the identity card, notices, bell and toggle.
#include "ui/connection/connection_page_model.h"
#include "ui/connection/connection_page_view.h"
#include <QSignalSpy>
#include <QTest>

using namespace tavro;
using namespace tavro::connection_page;

namespace {
// Checks how the connection screen turns its state into what the user sees. Most tests fill an
// Inputs, pass it to compute and compare fields of the returned View; the rate, hint, running-time
// and address rules are also called directly through their own functions. Each _data slot supplies
// the rows for the test of the same name. This fixed time stands in for the present, so ages and
// time limits give the same result on each run. The last test feeds inputs to ConnectionPageModel
// and counts its signals.
const QDateTime kNow(QDate(2026, 3, 1), QTime(12, 0, 0));

// A complete connected state in which the identity card has content for its lines. Tests copy it
// and change or clear single fields, so new defaults here reach several tests at once.
Inputs connectedWithIdentity() {
    Inputs in;
    in.status = ConnStatus::connected;
    in.exitIp = QStringLiteral("203.0.113.45");
    in.identity = EgressIdentity{QStringLiteral("美国"), QStringLiteral("洛杉矶"), QStringLiteral("住宅网络 · 本地网络"),
                                 QStringLiteral("203.0.x.x")};
    DeviceInfo device;
    device.lineNo = QStringLiteral("TV-0042");
    // 36 hours before kNow is one full day and a half, which the card is expected to show as 1
    // day.
    device.assignedAt = kNow.addSecs(-36 * 3600);
    in.device = device;
    in.verdict = EgressVerdict::ok;
    // The first two values are the up and down rates in bytes per second (2.0 KB/s and 1.5 MB/s);
    // the last two are the session's up and down totals in MB.
    in.traffic = Traffic{2048, 1536 * 1024, 1.26, 12.04};
    in.now = kNow;
    return in;
}
} // namespace

class TestConnectionPageView : public QObject {
    Q_OBJECT
private slots:
    void rate_data();
    void rate();
    void hint_data();
    void hint();
    void statusAndPower_data();
    void statusAndPower();
    void stableRun_data();
    void stableRun();
    void exitIpRow_data();
    void exitIpRow();
    void identityCard();
    void identityPlaceholder_data();
    void identityPlaceholder();
    void verdictLine_data();
    void verdictLine();
    void rehealNotice_data();
    void rehealNotice();
    void errorNotice();
    void guardNotice();
    void bell_data();
    void bell();
    void sessionOnlyWhileConnected();
    void modelSignalsOnlyWhatChanged();
};

void TestConnectionPageView::rate_data() {
    QTest::addColumn<double>("rate");
    QTest::addColumn<QString>("number");
    QTest::addColumn<QString>("unit");
    QTest::newRow("zero") << 0.0 << "0" << "B/s";
    // The unit is chosen from the unrounded value: 1023.6 is below 1024, so it stays in B/s and
    // only then rounds to 1024.
    QTest::newRow("rounds after the unit") << 1023.6 << "1024" << "B/s";
    QTest::newRow("one KB") << 1024.0 << "1.0" << "KB/s";
    QTest::newRow("KB one decimal") << 1536.0 << "1.5" << "KB/s";
    // 1048575 / 1024 is about 1023.999, which one decimal turns into 1024.0. The unit does not
    // move up, because the raw rate is still one byte short of a MB.
    QTest::newRow("just below MB") << 1048575.0 << "1024.0" << "KB/s";
    QTest::newRow("one MB") << 1048576.0 << "1.0" << "MB/s";
    QTest::newRow("2 MiB") << 2.0 * 1048576 << "2.0" << "MB/s";
}

void TestConnectionPageView::rate() {
    QFETCH(double, rate);
    QFETCH(QString, number);
    QFETCH(QString, unit);
    QCOMPARE(formatRate(rate), (Rate{number, unit}));
}

void TestConnectionPageView::hint_data() {
    QTest::addColumn<ConnStatus>("status");
    QTest::addColumn<bool>("coreStarting");
    QTest::addColumn<QString>("hint");
    QTest::newRow("connecting, core starting") << ConnStatus::connecting << true << "正在准备安全通道（首次启动需数秒）…";
    QTest::newRow("connecting, core running") << ConnStatus::connecting << false << "正在接入海外本地网络，请稍候…";
    QTest::newRow("reconnecting") << ConnStatus::reconnecting << false << "网络轻微波动，正在为您自动恢复…（点击可断开）";
    QTest::newRow("connected") << ConnStatus::connected << false << "已成功接入 · 点击断开";
    QTest::newRow("disconnected") << ConnStatus::disconnected << false << "点击按钮，一键接入海外本地网络";
    // coreStarting is true here to show that the flag matters only while connecting; an error
    // gives the same hint as being disconnected.
    QTest::newRow("error") << ConnStatus::error << true << "点击按钮，一键接入海外本地网络";
}

void TestConnectionPageView::hint() {
    QFETCH(ConnStatus, status);
    QFETCH(bool, coreStarting);
    QFETCH(QString, hint);
    QCOMPARE(hintFor(status, coreStarting), hint);
}

void TestConnectionPageView::statusAndPower_data() {
    QTest::addColumn<ConnStatus>("status");
    QTest::addColumn<QString>("label");
    QTest::addColumn<Tone>("tone");
    QTest::addColumn<bool>("busy");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<bool>("active");
    // The action travels through the table as an int and is converted back to int for the
    // comparison in statusAndPower.
    QTest::addColumn<int>("action");
    QTest::newRow("disconnected") << ConnStatus::disconnected << "未连接" << Tone::Neutral << false << true << false
                                  << int(ToggleAction::connect);
    // While connecting the button is both busy and disabled, and a toggle maps to no action.
    QTest::newRow("connecting") << ConnStatus::connecting << "连接中" << Tone::Neutral << true << false << false
                                << int(ToggleAction::none);
    QTest::newRow("connected") << ConnStatus::connected << "已连接" << Tone::Success << false << true << true
                               << int(ToggleAction::disconnect);
    // Busy does not imply disabled: during a reconnect the button still accepts a press, and that
    // press disconnects. This matches the hint text for the same status.
    QTest::newRow("reconnecting") << ConnStatus::reconnecting << "正在重连…" << Tone::Warning << true << true
                                  << false << int(ToggleAction::disconnect);
    // An error leaves the button ready to connect again, just as when disconnected; only the label
    // and tone differ.
    QTest::newRow("error") << ConnStatus::error << "连接异常" << Tone::Danger << false << true << false
                           << int(ToggleAction::connect);
}

void TestConnectionPageView::statusAndPower() {
    QFETCH(ConnStatus, status);
    QFETCH(QString, label);
    QFETCH(Tone, tone);
    QFETCH(bool, busy);
    QFETCH(bool, enabled);
    QFETCH(bool, active);
    QFETCH(int, action);
    Inputs in;
    in.status = status;
    in.now = kNow;
    const View v = compute(in);
    QCOMPARE(v.statusLabel, label);
    QCOMPARE(v.statusTone, tone);
    QCOMPARE(v.powerBusy, busy);
    QCOMPARE(v.powerEnabled, enabled);
    QCOMPARE(v.powerActive, active);
    // The action comes from a function of the status alone, separate from compute, so this line
    // keeps the button's look and its effect in step.
    QCOMPARE(int(toggleActionFor(status)), action);
}

void TestConnectionPageView::stableRun_data() {
    QTest::addColumn<qint64>("hoursAgo");
    QTest::addColumn<QString>("label");
    QTest::newRow("36 hours") << qint64(36) << "已稳定运行 1 天";
    QTest::newRow("2 hours") << qint64(2) << "今日启用";
    // Whole elapsed days count, not calendar dates: 23 hours before noon falls on the previous
    // date but still reads as today.
    QTest::newRow("just under a day") << qint64(23) << "今日启用";
    QTest::newRow("ten days") << qint64(240) << "已稳定运行 10 天";
    // A negative age puts the assignment 30 hours after kNow, as a wrong clock might. It must not
    // yield a negative day count.
    QTest::newRow("in the future") << qint64(-30) << "今日启用";
}

void TestConnectionPageView::stableRun() {
    QFETCH(qint64, hoursAgo);
    QFETCH(QString, label);
    QCOMPARE(stableRunLabel(kNow.addSecs(-hoursAgo * 3600), kNow), label);
}

void TestConnectionPageView::exitIpRow_data() {
    QTest::addColumn<QString>("masked");
    QTest::addColumn<QString>("serviceIp");
    QTest::addColumn<QString>("shown");
    QTest::newRow("masked wins") << "203.0.x.x" << "203.0.113.45" << "203.0.x.x";
    QTest::newRow("no masked: full probed address") << "" << "203.0.113.45" << "203.0.113.45";
    // A lone dash in the service address means no address, so the row gets an empty text instead
    // of the dash.
    QTest::newRow("no address") << "" << "—" << "";
    QTest::newRow("empty") << "" << "" << "";
    // The masked field can hold a "confirming" text instead of an address. The row then stays
    // empty and does not fall back to the full address, although one is available.
    QTest::newRow("still confirming") << "确认中" << "203.0.113.45" << "";
}

void TestConnectionPageView::exitIpRow() {
    QFETCH(QString, masked);
    QFETCH(QString, serviceIp);
    QFETCH(QString, shown);
    QCOMPARE(exitIpText(masked, serviceIp), shown);
}

void TestConnectionPageView::identityCard() {
    Inputs in = connectedWithIdentity();
    View v = compute(in);
    QVERIFY(v.identityShown);
    QCOMPARE(v.lineNo, QString("TV-0042"));
    QCOMPARE(v.location, QString("美国 · 洛杉矶"));
    // The input says 网络 in both halves; the card shows 专线 in each place instead.
    QCOMPARE(v.network, QString("住宅专线 · 本地专线"));
    // The fixture has both a masked and a full address; the masked one takes precedence.
    QCOMPARE(v.exitIp, QString("203.0.x.x"));
    QCOMPARE(v.stableRun, QString("已稳定运行 1 天"));
    QCOMPARE(v.verdictText, QString("出口一致"));
    QVERIFY(v.identityPlaceholder.isEmpty());

    // Lines without content are left out: no device (still loading), no location, blank line number.
    in.device.reset();
    in.identity->countryName.clear();
    in.identity->city.clear();
    in.identity->maskedIp.clear();
    v = compute(in);
    // Missing lines do not hide the card: a connected status with an identity present is enough,
    // even when its country and city are blank.
    QVERIFY(v.identityShown);
    QVERIFY(v.lineNo.isEmpty());
    QVERIFY(v.location.isEmpty());
    QVERIFY(v.stableRun.isEmpty());
    QCOMPARE(v.exitIp, QString("203.0.113.45"));
    // Unlike the reset above, the device is now present but its line number is null, and the line
    // is still left out.
    DeviceInfo blank;
    blank.lineNo = QString();
    in.device = blank;
    QVERIFY(compute(in).lineNo.isEmpty());
}

void TestConnectionPageView::identityPlaceholder_data() {
    QTest::addColumn<ConnStatus>("status");
    QTest::addColumn<bool>("withIdentity");
    QTest::addColumn<QString>("text");
    // An identity is present in this row, yet the card must wait until the status is connected.
    QTest::newRow("connecting") << ConnStatus::connecting << true << "正在识别海外网络环境…";
    QTest::newRow("connected without identity") << ConnStatus::connected << false << "正在识别海外网络环境…";
    QTest::newRow("disconnected") << ConnStatus::disconnected << false << "未连接 · 点击上方按钮开启服务";
    // An identity left from before the drop must not be shown as current while the connection is
    // being restored.
    QTest::newRow("reconnecting keeps no card") << ConnStatus::reconnecting << true << "未连接 · 点击上方按钮开启服务";
    QTest::newRow("error") << ConnStatus::error << true << "未连接 · 点击上方按钮开启服务";
}

void TestConnectionPageView::identityPlaceholder() {
    QFETCH(ConnStatus, status);
    QFETCH(bool, withIdentity);
    QFETCH(QString, text);
    // Starts from the full fixture so that only the status, or the removed identity, can be what
    // hides the card.
    Inputs in = connectedWithIdentity();
    in.status = status;
    if (!withIdentity)
        in.identity.reset();
    const View v = compute(in);
    QVERIFY(!v.identityShown);
    QCOMPARE(v.identityPlaceholder, text);
}

void TestConnectionPageView::verdictLine_data() {
    QTest::addColumn<EgressVerdict>("verdict");
    QTest::addColumn<QString>("text");
    QTest::addColumn<Tone>("tone");
    QTest::newRow("ok") << EgressVerdict::ok << "出口一致" << Tone::Success;
    QTest::newRow("reheal") << EgressVerdict::reheal << "出口异常 · 自动修复中" << Tone::Danger;
    // An undecided check is neutral in tone, neither a success nor a failure.
    QTest::newRow("unknown") << EgressVerdict::unknown << "校验中" << Tone::Neutral;
}

void TestConnectionPageView::verdictLine() {
    QFETCH(EgressVerdict, verdict);
    QFETCH(QString, text);
    QFETCH(Tone, tone);
    Inputs in = connectedWithIdentity();
    in.verdict = verdict;
    const View v = compute(in);
    QCOMPARE(v.verdictText, text);
    QCOMPARE(v.verdictTone, tone);
}

void TestConnectionPageView::rehealNotice_data() {
    QTest::addColumn<int>("msAgo");
    QTest::addColumn<bool>("shown");
    QTest::newRow("just now") << 0 << true;
    QTest::newRow("7.9 s") << 7900 << true;
    // The limit is exclusive: at 7900 ms the notice is still up, at exactly 8000 ms it is gone.
    QTest::newRow("8 s") << 8000 << false;
    QTest::newRow("a minute") << 60000 << false;
    // Negative means the repair time lies a day after kNow. A test for "less than 8 s ago" alone
    // would accept it and keep the notice up for that day.
    QTest::newRow("clock set back a day") << -86400000 << false;
}

void TestConnectionPageView::rehealNotice() {
    QFETCH(int, msAgo);
    QFETCH(bool, shown);
    Inputs in = connectedWithIdentity();
    in.lastRehealAt = kNow.addMSecs(-msAgo);
    QCOMPARE(compute(in).rehealNotice, shown);
    // No recorded repair means no notice, whatever the row's age was.
    in.lastRehealAt.reset();
    QVERIFY(!compute(in).rehealNotice);
}

void TestConnectionPageView::errorNotice() {
    Inputs in;
    in.now = kNow;
    in.status = ConnStatus::error;
    in.lastError = QStringLiteral("连接已断开，请手动重连");
    QCOMPARE(compute(in).errorNotice, QString("连接已断开，请手动重连"));
    // An error status without a message still needs a text, so the general retry advice takes its
    // place.
    in.lastError.clear();
    QCOMPARE(compute(in).errorNotice, QString("连接遇到小波动，请重试（通常再次点击即可成功）"));
    // The message outlives the error in the inputs; the status decides whether it is shown.
    in.status = ConnStatus::disconnected;
    in.lastError = QStringLiteral("stale");
    QVERIFY(compute(in).errorNotice.isEmpty());
}

// An earlier run's lock replaces the error text; once the status moves on, it is gone.
void TestConnectionPageView::guardNotice() {
    Inputs in;
    in.now = kNow;
    in.status = ConnStatus::error;
    in.lastError = QStringLiteral("连接已断开，请手动重连");
    in.lockedOut = true;
    QCOMPARE(compute(in).guardNotice, QString("上次异常退出，网络已锁定"));
    QVERIFY(compute(in).errorNotice.isEmpty());
    // lockedOut is still true here, so the status alone takes the lock notice away.
    in.status = ConnStatus::connecting;
    QVERIFY(compute(in).guardNotice.isEmpty());
    in.status = ConnStatus::error;
    // With the lock cleared and the status back at error, the ordinary error text returns.
    in.lockedOut = false;
    QVERIFY(compute(in).guardNotice.isEmpty());
    QCOMPARE(compute(in).errorNotice, QString("连接已断开，请手动重连"));
}

void TestConnectionPageView::bell_data() {
    QTest::addColumn<int>("unread");
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("count");
    // A waiting update counts as one more item on the bell: 3 unread + 1 = 4.
    QTest::newRow("3 unread and an update") << 3 << true << 4;
    QTest::newRow("update only") << 0 << true << 1;
    QTest::newRow("nothing") << 0 << false << 0;
    QTest::newRow("unread only") << 2 << false << 2;
}

void TestConnectionPageView::bell() {
    QFETCH(int, unread);
    QFETCH(bool, update);
    QFETCH(int, count);
    Inputs in;
    in.unread = unread;
    in.updateAvailable = update;
    in.now = kNow;
    QCOMPARE(compute(in).bellCount, count);
}

void TestConnectionPageView::sessionOnlyWhileConnected() {
    Inputs in = connectedWithIdentity();
    View v = compute(in);
    // The totals are rounded to one decimal with the download first: 12.04 gives 12.0 and 1.26
    // gives 1.3.
    QCOMPARE(v.session, QString("本次会话  ↓12.0 MB   ↑1.3 MB"));
    QCOMPARE(v.down, (Rate{"1.5", "MB/s"}));
    QCOMPARE(v.up, (Rate{"2.0", "KB/s"}));
    // The traffic figures are still in the inputs; leaving the connected state is enough to empty
    // the session line.
    in.status = ConnStatus::reconnecting;
    QVERIFY(compute(in).session.isEmpty());
}

// A traffic tick touches only the figures; the rest of the screen is not re-read.
void TestConnectionPageView::modelSignalsOnlyWhatChanged() {
    ConnectionPageModel model(nullptr, nullptr);
    Inputs in = connectedWithIdentity();
    // The first fill happens before the spies exist, so its signals do not enter the counts below.
    model.setInputs(in);
    QSignalSpy changed(&model, &ConnectionPageModel::changed);
    QSignalSpy figures(&model, &ConnectionPageModel::figuresChanged);
    // Setting equal inputs again must be silent, which requires the model to compare before it
    // signals.
    model.setInputs(in);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(figures.count(), 0);
    // Doubling the rate moves the shown number from 1.5 to 3.0 MB/s and leaves the other parts of
    // the view as they were.
    in.traffic.downRate *= 2;
    model.setInputs(in);
    QCOMPARE(changed.count(), 0);
    QCOMPARE(figures.count(), 1);
    QCOMPARE(model.downNumber(), QString("3.0"));
    in.status = ConnStatus::reconnecting; // the status changes and the session line goes
    model.setInputs(in);
    QCOMPARE(changed.count(), 1);
    // The session line belongs to the figures, so this one status change raises both signals.
    QCOMPARE(figures.count(), 2);
}

QTEST_MAIN(TestConnectionPageView)
#include "test_connection_page_view.moc"
