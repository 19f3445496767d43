// The diagnosis screen's rules over report sets: cards, summary, prescriptions and their actions,
// the support link, the main button; and the guides' texts.
#include "ui/diagnosis/diagnosis_page_view.h"
#include "service/diagnosis/diagnosis_service.h"
#include <QtTest>

using namespace tavro;
using namespace tavro::diagnosis_page;

namespace {
// Builds the report a finished check would leave, so the tests never run a real one. The
// initialisers are positional: id, title, state, detail, fix, advice. A letter outside the listed
// cases, such as the "r" in "Pr", falls to the default and gives a running step.
DiagStep verdictFor(int id, const QChar code) {
    // P pass; D dns failure; N network failure; M mismatch; R retry; X failure without advice
    switch (code.unicode()) {
    case 'P': return {id, DiagnosisService::titleOf(id), DiagState::pass, QStringLiteral("通过"), DiagFix::none, {}};
    case 'D': return {id, DiagnosisService::titleOf(id), DiagState::fail, QStringLiteral("域名解析失败·DNS 可能异常"), DiagFix::guideDns, QStringLiteral("域名解析异常，可按引导切换 DNS")};
    case 'N': return {id, DiagnosisService::titleOf(id), DiagState::fail, QStringLiteral("UDP 不可达·部分应用可能受限"), DiagFix::guideNetwork, QStringLiteral("UDP 受限，可能是本地防火墙或网络限制")};
    case 'M': return {id, DiagnosisService::titleOf(id), DiagState::fail, QStringLiteral("出口与分配不符·可一键修复"), DiagFix::reheal, QStringLiteral("检测到线路波动，可一键为您恢复")};
    case 'R': return {id, DiagnosisService::titleOf(id), DiagState::fail, QStringLiteral("无法核验·请稍后重试"), DiagFix::retry, QStringLiteral("暂时无法核验，请稍后重试")};
    // A failure with neither fix nor advice. It exercises the fallbacks: the prescription is still
    // listed, with an empty action, and its text is taken from the detail.
    case 'X': return {id, DiagnosisService::titleOf(id), DiagState::fail, QStringLiteral("细节"), DiagFix::none, {}};
    default: return DiagnosisService::runningStep(id);
    }
}
// One code per check in order ("PPDP"; "Pr" = check 1 passed, check 2 running), then running/done.
Inputs inputs(const QString &codes, bool done, const QString &error = {}) {
    Inputs in;
    // Report ids start at 1, so "PPDP" puts the DNS failure under id 3. Checks past the end of the
    // string get no report at all, and their cards are expected to read "waiting".
    for (int i = 0; i < codes.size(); ++i) in.reports[i + 1] = verdictFor(i + 1, codes[i]);
    // Running is derived, not passed in: an error ends the run even though done stays false.
    in.running = !done && error.isEmpty();
    in.done = done;
    in.error = error;
    return in;
}
QString cardStates(const View &v) {
    QStringList s;
    for (const auto &c : v.cards) s << c.state;
    return s.join(QLatin1Char(','));
}
// Flattens the prescriptions to "id:action:text" joined by spaces, for example "3:guideDns:查看怎么办".
// One without a remedy becomes "4::", and an empty list gives the empty string the rows use for
// "none".
QString actions(const View &v) {
    QStringList s;
    for (const auto &p : v.prescriptions) s << QStringLiteral("%1:%2:%3").arg(p.id).arg(p.action, p.actionText);
    return s.join(QLatin1Char(' '));
}
} // namespace

// The slots share no state: each one builds its inputs by hand and looks only at the value
// returned, so no window is needed.
class DiagnosisPageVmTest : public QObject {
    Q_OBJECT
private slots:
    void screen_data() {
        QTest::addColumn<QString>("codes");
        QTest::addColumn<bool>("done");
        QTest::addColumn<QString>("error");
        QTest::addColumn<QString>("cards");
        QTest::addColumn<QString>("heading"); // "" when the summary is hidden
        QTest::addColumn<QString>("actions");
        QTest::addColumn<bool>("support");
        QTest::addColumn<QString>("main");
        QTest::newRow("just opened") << "" << false << "" << "waiting,waiting,waiting,waiting" << "" << "" << false << "体检中…";
        QTest::newRow("check 2 running") << "Pr" << false << "" << "pass,running,waiting,waiting" << "" << "" << false << "体检中…";
        // The third card already shows the failure, but summary, actions and support link wait
        // until the run is done.
        QTest::newRow("a failure while running stays hidden") << "PPDr" << false << "" << "pass,pass,fail,running" << "" << "" << false << "体检中…";
        QTest::newRow("all passed") << "PPPP" << true << "" << "pass,pass,pass,pass" << "线路正常" << "" << false << "重新体检";
        QTest::newRow("only dns failed") << "PPDP" << true << "" << "pass,pass,fail,pass" << "发现可优化项" << "3:guideDns:查看怎么办" << true << "重新体检";
        // Two failures at once: the prescriptions must come in check order, 2 before 4, each with
        // its own action.
        QTest::newRow("tcp and udp failed") << "PMPN" << true << "" << "pass,fail,pass,fail" << "发现可优化项"
                                           << "2:reheal:一键修复 4:guideNetwork:查看怎么办" << true << "重新体检";
        QTest::newRow("retry and no remedy") << "RPPX" << true << "" << "fail,pass,pass,fail" << "发现可优化项" << "1:retry:重试 4::" << true << "重新体检";
        // An error with no reports and done false: nothing is running, so the main button must
        // offer a new run instead of staying on "体检中…".
        QTest::newRow("no device identifier") << "" << false << kNoDeviceId << "waiting,waiting,waiting,waiting" << "" << "" << false << "重新体检";
    }
    void screen() {
        QFETCH(QString, codes);
        QFETCH(bool, done);
        QFETCH(QString, error);
        QFETCH(QString, cards);
        QFETCH(QString, heading);
        QFETCH(QString, actions);
        QFETCH(bool, support);
        QFETCH(QString, main);
        const View v = compute(inputs(codes, done, error));
        QCOMPARE(cardStates(v), cards);
        QCOMPARE(v.errorShown, !error.isEmpty());
        QCOMPARE(v.summaryShown, !heading.isEmpty());
        // Heading and tone are compared only when the summary shows. The heading comes from the
        // row, while the tone is held against the view's own attention flag.
        if (v.summaryShown) {
            QCOMPARE(v.summaryHeading, heading);
            QCOMPARE(v.summaryTone, v.summaryAttention ? Tone::Warning : Tone::Success);
        }
        // The leading :: is needed because the fetched local variable hides the helper of the same
        // name.
        QCOMPARE(::actions(v), actions);
        QCOMPARE(v.supportLinkShown, support);
        QCOMPARE(v.mainText, main);
        // The button is enabled exactly when it offers a new run, so the rows need no column for
        // it.
        QCOMPARE(v.mainEnabled, main == QStringLiteral("重新体检"));
        for (const auto &c : v.cards) {
            QCOMPARE(c.title, DiagnosisService::titleOf(c.id));
            if (c.state == QLatin1String("waiting")) QCOMPARE(c.detail, QStringLiteral("等待中…"));
        }
    }

    // Failed closed: no check runs, the block is named and the repair offered.
    void lineBlocked() {
        // Filled in directly because inputs() has no parameter for a blocked line.
        Inputs in;
        in.done = true;
        in.lineBlocked = true;
        const View v = compute(in);
        QCOMPARE(cardStates(v), QStringLiteral("waiting,waiting,waiting,waiting"));
        QCOMPARE(v.cards.at(2).detail, kBlockedCard);
        QVERIFY(v.summaryShown);
        QCOMPARE(v.summaryHeading, kBlockedHeading);
        // Id 0 matches none of the checks, which count from 1: this repair is for the line as a
        // whole.
        QCOMPARE(::actions(v), QStringLiteral("0:reheal:一键修复"));
        QVERIFY(v.supportLinkShown);
        QVERIFY(v.mainEnabled);
    }

    void texts() {
        // One report feeds two texts: the prescription joins title and advice, the summary bullet
        // joins title and detail.
        const View dns = compute(inputs(QStringLiteral("PPDP"), true));
        QCOMPARE(dns.prescriptions.at(0).text, QStringLiteral("DNS 解析：域名解析异常，可按引导切换 DNS"));
        QCOMPARE(dns.summaryText, QStringLiteral("· DNS 解析：域名解析失败·DNS 可能异常"));
        const View noAdvice = compute(inputs(QStringLiteral("PPPX"), true));
        QCOMPARE(noAdvice.prescriptions.at(0).text, QStringLiteral("UDP 出口（STUN）：细节"));
        const View running = compute(inputs(QStringLiteral("r"), false));
        QCOMPARE(running.cards.at(0).detail, QStringLiteral("正在检测连通性…"));
        QCOMPARE(compute(inputs(QStringLiteral("PPPP"), true)).summaryText,
                 QStringLiteral("全部通过——线路正常。若仍无法访问，问题大概率在您的本地网络或目标网站。"));
    }

    void guides() {
        // The guide keys are "network" and "dns", not the action names "guideNetwork" and
        // "guideDns" seen in the prescriptions.
        const Guide net = guide(QStringLiteral("network"));
        QCOMPARE(net.title, QStringLiteral("本地网络排查"));
        QCOMPARE(net.lines.size(), 4);
        QCOMPARE(net.lines.last(), QStringLiteral("4. 完成后回到本页点「重新体检」确认。"));
        const Guide dns = guide(QStringLiteral("dns"));
        QCOMPARE(dns.title, QStringLiteral("DNS 异常排查"));
        QCOMPARE(dns.lines.at(1), QStringLiteral("2. 手动设置为 1.1.1.1 或 8.8.8.8。"));
    }
};

QTEST_MAIN(DiagnosisPageVmTest)
#include "test_diagnosis_page_view.moc"
