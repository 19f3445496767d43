// The update screens' logic: texts of the banner and the confirmation, the download dialog's
// states, the flow's steps with the steps faked (confirm, disconnect, download, verify, hand-off),
// and the check tile's three outcomes.
#include "ui/kit/page_navigator.h"
#include "state/app_state.h"
#include "support/snacks.h"
#include "support/test_env.h"
#include "ui/update/update_flow.h"
#include <QCoro/QCoroTimer>
#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace tavro;
using update_flow::DownloadView;

namespace {
// Builds one fixed offer, 2.0.0 build 7, so the expected texts below can spell out "v2.0.0".
// Callers vary the notes and the mandatory flag. The digest is just a placeholder text, since
// verification is faked in these tests.
UpdateInfo offer(QString notes = {}, bool mandatory = false) {
    UpdateInfo u;
    u.latest = QStringLiteral("2.0.0");
    u.latestBuild = 7;
    u.url = QStringLiteral("/downloads/TavroValdor_2.0.0.zip");
    u.sha256 = QStringLiteral("00");
    u.notes = std::move(notes);
    u.mandatory = mandatory;
    return u;
}

// The flow's steps as a script: what each answers and what the flow showed meanwhile.
struct Script {
    bool confirmAnswer = true;
    QList<qint64> totals;  // one progress call per entry (received grows by 10 each time)
    bool downloadOk = true;
    QString file;          // the downloaded file handed back
    bool verifyOk = true;
    bool handoffThrows = false;
    bool tunnelUp = true;     // what the disconnect reports
    bool downloadHangs = false; // the download runs until it is cancelled

    int confirms = 0, disconnects = 0, reconnects = 0, handoffs = 0;
    // Names of the steps in the order they started. The confirmation is counted in confirms but
    // not listed here, so the list of a confirmed run starts with "download".
    QStringList steps;
    ConfirmOptions asked;
    QStringList textsWhileDownloading;
    QList<bool> indeterminateWhileDownloading;
    QString textWhileVerifying;
    // Must be set after the flow is built and before run(): fakeDownload and fakeVerify read the
    // dialog through it without a null check.
    UpdateFlow *flow = nullptr;
};

QCoro::Task<bool> fakeConfirm(Script *s, ConfirmOptions o) {
    ++s->confirms;
    s->asked = o;
    co_return s->confirmAnswer;
}
// The answer tells the flow whether there was a tunnel to take down. With tunnelUp false, a failed
// hand-off must not be followed by a reconnect.
QCoro::Task<bool> fakeDisconnect(Script *s) {
    ++s->disconnects;
    s->steps << QStringLiteral("disconnect");
    co_return s->tunnelUp;
}
QCoro::Task<> fakeReconnect(Script *s) {
    ++s->reconnects;
    s->steps << QStringLiteral("reconnect");
    co_return;
}
// Has three endings: cancelled (no value), failed after its progress calls (no value, downloadOk
// false), or finished with the file. The arguments are taken by value so that they live in the
// coroutine frame across the sleeps.
QCoro::Task<std::optional<QString>> fakeDownload(Script *s, UpdateService::ProgressFn progress,
                                                 std::shared_ptr<CancelToken> cancel) {
    s->steps << QStringLiteral("download");
    // A hanging download reports no progress and looks at the token every 5 ms, so a cancel is
    // noticed shortly after it is asked for, not at the same instant.
    while (s->downloadHangs && !cancel->isCancelled())
        co_await QCoro::sleepFor(std::chrono::milliseconds(5));
    if (cancel->isCancelled())
        co_return std::nullopt;
    qint64 received = 0;
    for (const qint64 total : s->totals) {
        // With totals {40, 40, 40, 40} the calls are 10/40, 20/40, 30/40 and 40/40, which the
        // dialog shows as 25, 50, 75 and 100 percent.
        received += 10;
        progress(received, total);
        // Read straight after progress() with no wait between, so the flow has to update its
        // dialog inside the progress call. A deferred update would record the previous text.
        s->textsWhileDownloading << s->flow->dialogText();
        s->indeterminateWhileDownloading << s->flow->indeterminate();
        co_await QCoro::sleepFor(std::chrono::milliseconds(1));
    }
    // Success is an optional that holds a value, even when file was left unset. Tests that name no
    // file therefore still go on to verification; failure is the empty optional.
    co_return s->downloadOk ? std::optional<QString>(s->file) : std::nullopt;
}
QCoro::Task<bool> fakeVerify(Script *s) {
    s->steps << QStringLiteral("verify");
    // Captured at the start of verification, so the dialog must have switched to its verifying
    // text before the flow calls this step.
    s->textWhileVerifying = s->flow->dialogText();
    co_return s->verifyOk;
}
QCoro::Task<> fakeHandoff(Script *s) {
    ++s->handoffs;
    s->steps << QStringLiteral("handoff");
    // The count and the step are recorded before the throw, so a hand-off that fails still shows
    // up as attempted. The exception leaves through the task and reaches the flow where it awaits
    // the step; its text is what the dialog shows.
    if (s->handoffThrows)
        throw std::runtime_error("updater could not be started: sh");
    co_return;
}

// Runs the flow to its end. The fake hand-off comes back, which the flow reports as an updater
// that did not take over; "关闭" ends it.
void runToEnd(UpdateFlow &flow, UpdateInfo info) {
    // run() starts the work and returns at its first real wait, so the task has to be kept until
    // the end. Waiting on it directly would hang after a failure, because the flow then waits for
    // closeDialog(). A declined confirmation ends without a failure, hence the two conditions in
    // the poll.
    auto task = flow.run(std::move(info));
    QTRY_VERIFY(!flow.running() || flow.failed());
    if (flow.failed())
        flow.closeDialog();
    QCoro::waitFor(std::move(task));
}

// Wires each step to its fake. The lambdas hold a bare pointer, so the Script must outlive the
// flow; the tests declare it first for that reason. They are plain functions that pass the pointer
// on as a parameter, so a suspended fake does not depend on the lambda's captures.
UpdateFlow::Deps depsFor(Script *s) {
    UpdateFlow::Deps d;
    d.confirm = [s](ConfirmOptions o) { return fakeConfirm(s, std::move(o)); };
    d.disconnect = [s] { return fakeDisconnect(s); };
    d.reconnect = [s] { return fakeReconnect(s); };
    d.download = [s](UpdateInfo, UpdateService::ProgressFn p, std::shared_ptr<CancelToken> c) {
        return fakeDownload(s, std::move(p), std::move(c));
    };
    d.verify = [s](QString, QString) { return fakeVerify(s); };
    d.handoff = [s](QString, QString) { return fakeHandoff(s); };
    return d;
}
} // namespace

// Tests the text functions and the banner model directly, and runs the flow against the fakes
// above. No window is loaded; snacks are read back from the shared navigator.
class TestUpdateFlow : public QObject {
    Q_OBJECT
    PageNavigator *nav = PageNavigator::instance();

private slots:
    // The navigator is one shared instance, so a snack could outlast its test. The "found" row of
    // checkTileOutcomes expects an empty snack text and would trip over a leftover.
    void cleanup() {
        test::clearSnacks();
    }

    void confirmationTexts_data() {
        QTest::addColumn<QString>("notes");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("bannerNotes");
        QTest::newRow("notes") << "修复若干问题" << "修复若干问题\n\n升级将断开当前连接并重启应用。" << "修复若干问题";
        // Notes made of white space count as no notes: the text starts directly with the warning,
        // without the blank line that separates real notes from it.
        QTest::newRow("blank notes") << "  \n " << "升级将断开当前连接并重启应用。" << "";
        QTest::newRow("no notes") << "" << "升级将断开当前连接并重启应用。" << "";
    }
    void confirmationTexts() {
        QFETCH(QString, notes);
        QFETCH(QString, text);
        QFETCH(QString, bannerNotes);
        const ConfirmOptions o = update_flow::confirmOptions(offer(notes, true));
        QCOMPARE(o.title, QStringLiteral("升级到 v2.0.0"));
        QCOMPARE(o.text, text);
        QCOMPARE(o.no, QStringLiteral("取消")); // even for a mandatory update
        QCOMPARE(o.yes, QStringLiteral("立即升级"));
        QCOMPARE(update_flow::shownNotes(offer(notes)), bannerNotes);
        QCOMPARE(update_flow::bannerHeading(offer()), QStringLiteral("Tavro Valdor 有新版本 v2.0.0"));
    }

    void downloadDialogStates_data() {
        // A negative number stands for "no fraction" in the table and becomes an empty optional in
        // the test.
        QTest::addColumn<double>("fraction"); // < 0: size not announced
        QTest::addColumn<bool>("verifying");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("indeterminate");
        QTest::addColumn<bool>("failed");
        QTest::newRow("size unannounced") << -1.0 << false << "" << "正在下载更新" << "正在下载…" << true << false;
        // Percentages are rounded to the nearest whole number and capped: 0.4 gives 0, 42.5 gives
        // 43 and 130 gives 100.
        QTest::newRow("0.4 %") << 0.004 << false << "" << "正在下载更新" << "已下载 0%" << false << false;
        QTest::newRow("42.5 % rounds up") << 0.425 << false << "" << "正在下载更新" << "已下载 43%" << false << false;
        QTest::newRow("over 100 %") << 1.3 << false << "" << "正在下载更新" << "已下载 100%" << false << false;
        // The fraction is 1.0 here, yet the text is the verifying one and the bar is
        // indeterminate: verifying takes precedence over a known fraction.
        QTest::newRow("verifying") << 1.0 << true << "" << "正在下载更新" << "正在校验更新包…" << true << false;
        // An error text takes precedence over the fraction 0.5 and becomes the dialog's text
        // unchanged. An empty error, as in the other rows, means no failure.
        QTest::newRow("failed") << 0.5 << false << "下载失败，请检查网络后重试。" << "更新失败" << "下载失败，请检查网络后重试。" << false << true;
    }
    void downloadDialogStates() {
        QFETCH(double, fraction);
        QFETCH(bool, verifying);
        QFETCH(QString, error);
        const DownloadView v = update_flow::downloadView(fraction < 0 ? std::nullopt : std::optional<double>(fraction), verifying, error);
        QTEST(v.title, "title");
        QTEST(v.text, "text");
        QTEST(v.indeterminate, "indeterminate");
        QTEST(v.failed, "failed");
    }

    void bannerFollowsTheOffer() {
        AppState state;
        // Created while there is no offer, so shown() has to follow later changes of the state and
        // cannot be fixed at construction.
        UpdateBannerModel banner(&state, nullptr);
        QVERIFY(!banner.shown());
        state.setAvailableUpdate(offer(QStringLiteral("  "), true));
        QVERIFY(banner.shown());
        QCOMPARE(banner.heading(), QStringLiteral("Tavro Valdor 有新版本 v2.0.0"));
        QCOMPARE(banner.notes(), QString());
        QVERIFY(!banner.canDismiss()); // mandatory: only "立即更新"
        // Dismissing a mandatory offer must leave it in the state, even when the call is made
        // although canDismiss() is false.
        banner.dismiss();
        QVERIFY(state.availableUpdate().has_value());

        state.setAvailableUpdate(offer(QStringLiteral("新功能"), false));
        QVERIFY(banner.canDismiss());
        QCOMPARE(banner.notes(), QStringLiteral("新功能"));
        // The offer has to survive the trip through info() and back through fromMap() with its
        // fields equal, since it leaves the model as a map.
        QCOMPARE(update_flow::fromMap(banner.info()), offer(QStringLiteral("新功能"), false));
        banner.dismiss(); // "稍后"
        QVERIFY(!state.availableUpdate().has_value());
        QVERIFY(!banner.shown());
    }

    // Confirm, download (size never announced) and verify through the tunnel; only then disconnect
    // and hand off. The hand-off came back, so the tunnel that was up is brought back.
    void flowRunsToTheHandoff() {
        test::TestEnv env;
        Script s;
        // Both -1 and 0 mean that the size is unknown. A total of 0 must not be divided by, nor
        // shown as a percentage.
        s.totals = {-1, 0, -1};
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        runToEnd(flow, offer(QStringLiteral("说明")));
        QCOMPARE(s.confirms, 1);
        QCOMPARE(s.asked.title, QStringLiteral("升级到 v2.0.0"));
        QCOMPARE(s.steps, QStringList({"download", "verify", "disconnect", "handoff", "reconnect"}));
        QCOMPARE(s.textsWhileDownloading, QStringList({"正在下载…", "正在下载…", "正在下载…"}));
        QCOMPARE(s.indeterminateWhileDownloading, QList<bool>({true, true, true}));
        QCOMPARE(s.textWhileVerifying, QStringLiteral("正在校验更新包…"));
        QCOMPARE(s.handoffs, 1);
        QVERIFY(!flow.running());
    }

    void announcedSizeShowsPercent() {
        Script s;
        s.totals = {40, 40, 40, 40};
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        runToEnd(flow, offer());
        QCOMPARE(s.textsWhileDownloading, QStringList({"已下载 25%", "已下载 50%", "已下载 75%", "已下载 100%"}));
        QCOMPARE(s.indeterminateWhileDownloading, QList<bool>({false, false, false, false}));
    }

    void noToTheQuestionStops() {
        Script s;
        // The flow ends by itself after a no, so runToEnd() finds it neither running nor failed
        // and has no dialog to close.
        s.confirmAnswer = false;
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        runToEnd(flow, offer());
        QCOMPARE(s.disconnects, 0);
        QVERIFY(!flow.dialogOpen());
        QCOMPARE(s.handoffs, 0);
    }

    // Each failure shows its dialog and ends the flow only on "关闭"; no hand-off after a failure.
    void failuresWaitForClose_data() {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("handoffs");
        QTest::addColumn<bool>("tunnelUp");
        QTest::addColumn<QStringList>("steps");
        // A bad download or package is noticed before the disconnect, so these rows contain
        // neither "disconnect" nor "reconnect".
        const QStringList untouched{"download", "verify"};
        QTest::newRow("download") << "download" << "更新失败" << "下载失败，请检查网络后重试。" << 0 << true << QStringList{"download"};
        QTest::newRow("verification") << "verify" << "更新失败" << "更新包校验失败，请重试。" << 0 << true << untouched;
        QTest::newRow("hand-off") << "handoff" << "更新启动失败" << "updater could not be started: sh" << 1 << true
                                  << QStringList{"download", "verify", "disconnect", "handoff", "reconnect"};
        // "handoff-returns" matches none of the switches in the test, so all the fakes succeed. A
        // hand-off that simply returns is the fault: a working updater would have taken over.
        QTest::newRow("hand-off came back") << "handoff-returns" << "更新启动失败" << "更新程序未能接管安装" << 1 << true
                                            << QStringList{"download", "verify", "disconnect", "handoff", "reconnect"};
        // The disconnect step still runs, but it reports that no tunnel was up, so the list ends
        // at "handoff" with nothing to bring back.
        QTest::newRow("hand-off failed while disconnected") << "handoff" << "更新启动失败" << "updater could not be started: sh" << 1
                                                            << false << QStringList{"download", "verify", "disconnect", "handoff"};
    }
    void failuresWaitForClose() {
        QFETCH(QString, fault);
        test::TestEnv env;
        const QString file = env.root() + QStringLiteral("/TavroValdor_2.0.0.zip");
        {
            // The inner scope closes the file before the flow runs, so its content is written out
            // and no open handle stands in the way of deleting it.
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("PK not the package");
        }
        Script s;
        s.file = file;
        s.downloadOk = fault != QLatin1String("download");
        s.verifyOk = fault != QLatin1String("verify");
        s.handoffThrows = fault == QLatin1String("handoff");
        QFETCH(bool, tunnelUp);
        s.tunnelUp = tunnelUp;
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        // Starts as true so that the check for the "verify" row fails if the failure is never
        // signalled, instead of passing by default.
        bool fileAtFailure = true;
        // The slot runs during the signal, so it records whether the file exists at the moment the
        // failure is shown. Looking after QTRY_VERIFY would also accept a file deleted a little
        // later.
        connect(&flow, &UpdateFlow::dialogChanged, this, [&] {
            if (flow.failed())
                fileAtFailure = QFile::exists(file);
        });
        auto task = flow.run(offer());
        QTRY_VERIFY(flow.failed());
        QVERIFY(flow.dialogOpen());
        QTEST(flow.dialogTitle(), "title");
        QTEST(flow.dialogText(), "text");
        QVERIFY(flow.running());
        if (fault == QLatin1String("verify"))
            QVERIFY(!fileAtFailure); // deleted before the failure was shown
        flow.closeDialog();
        QCoro::waitFor(std::move(task));
        QVERIFY(!flow.dialogOpen());
        QVERIFY(!flow.running());
        QTEST(s.handoffs, "handoffs");
        QTEST(s.steps, "steps"); // the failure shows with the tunnel as it was
    }

    // "取消" during a stalled download ends the flow; the tunnel is never touched.
    void cancelStopsTheDownload() {
        Script s;
        s.downloadHangs = true;
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        auto task = flow.run(offer());
        // Cancelling has to hit a running download, so the test waits until the fake has recorded
        // its step.
        QTRY_VERIFY(s.steps.contains(QStringLiteral("download")));
        QVERIFY(flow.dialogOpen());
        flow.cancelDownload();
        // Checked with no wait after the cancel: the dialog closes at once, while the fake may
        // take up to 5 ms more to see the token.
        QVERIFY(!flow.dialogOpen());
        QCoro::waitFor(std::move(task));
        QVERIFY(!flow.running());
        QCOMPARE(s.steps, QStringList({"download"}));
    }

    // A screen that goes away while the flow waits: nothing more happens.
    void screenGoneStopsTheFlow() {
        Script s;
        s.downloadOk = false;
        // Created on the heap without a parent, so the test can destroy it in the middle of a run.
        auto *flow = new UpdateFlow(depsFor(&s), nullptr);
        s.flow = flow;
        auto task = flow->run(offer());
        QTRY_VERIFY(flow->failed());
        // At this point the flow waits for "关闭", which nobody can press any more. The task must
        // still finish, or the wait below would not return.
        delete flow;
        QCoro::waitFor(std::move(task));
        QCOMPARE(s.handoffs, 0);
    }

    void checkTileOutcomes_data() {
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("snack");
        QTest::newRow("nothing newer") << int(UpdateService::CheckOutcome::upToDate) << "已是最新版本";
        QTest::newRow("check failed") << int(UpdateService::CheckOutcome::failed) << "检查更新失败，请稍后重试";
        QTest::newRow("found") << int(UpdateService::CheckOutcome::update) << "";
    }
    void checkTileOutcomes() {
        QFETCH(int, outcome);
        QFETCH(QString, snack);
        AppState state;
        // The current state is a global pointer to a local object here, so it is reset to null
        // before the test returns.
        AppState::setCurrent(&state);
        Script s;
        // Answering no ends the flow right at the question, so the "found" row can count the
        // confirmation without going through a download.
        s.confirmAnswer = false;
        UpdateFlow flow(depsFor(&s), nullptr);
        s.flow = &flow;
        bool sawChecking = false;
        CheckUpdateTileModel tile(
            [&]() -> QCoro::Task<UpdateService::CheckResult> {
                // Runs inside check(), which makes this the moment when checking() has to be true;
                // afterwards it must be false again.
                sawChecking = tile.checking();
                UpdateService::CheckResult r;
                r.outcome = UpdateService::CheckOutcome(outcome);
                if (r.outcome == UpdateService::CheckOutcome::update)
                    r.info = offer();
                co_return r;
            },
            QStringLiteral("0.1.0"), nullptr);
        tile.setFlow(&flow);
        QCOMPARE(tile.subtitle(), QStringLiteral("当前版本 v0.1.0"));
        QCoro::waitFor(tile.check());
        QVERIFY(sawChecking);
        QVERIFY(!tile.checking());
        QCOMPARE(nav->snackText(), snack);
        if (!snack.isEmpty())
            QCOMPARE(nav->snackDuration(), 4000);
        // Polled because the question may be asked after check() has returned. An empty snack
        // marks the "found" row, which expects one question; the other rows expect none.
        QTRY_COMPARE(s.confirms, snack.isEmpty() ? 1 : 0);
        QVERIFY(!state.availableUpdate().has_value()); // the tile does not store what it found
        AppState::setCurrent(nullptr);
    }

    void versionSubtitle() {
        // An empty version, as before it is known, gives an ellipsis without the "v" prefix.
        QCOMPARE(update_flow::versionSubtitle({}), QStringLiteral("当前版本 …"));
        QCOMPARE(update_flow::versionSubtitle(QStringLiteral("0.1.0")), QStringLiteral("当前版本 v0.1.0"));
    }
};

// This main creates a GUI application and its event loop support, which the polling macros and the
// coroutine sleeps need. The class is declared in a .cpp file, so its moc output has to be
// included below.
QTEST_MAIN(TestUpdateFlow)
#include "test_update_flow.moc"
