// The texts the diagnosis screen and the support sheet derive from a run's reports: the summary, the
// environment snapshot and the ticket.
#include "service/diagnosis/diagnosis_service.h"
#include "service/diagnosis/support_snapshot.h"
#include <QtTest>

using namespace tavro;

namespace {
// The title comes from the service, so the literal titles in the expected texts below also pin
// down titleOf().
DiagStep passed(int id) { return {id, DiagnosisService::titleOf(id), DiagState::pass, QStringLiteral("ok"), DiagFix::none, {}}; }
DiagStep failed(int id, const QString &detail) {
    return {id, DiagnosisService::titleOf(id), DiagState::fail, detail, DiagFix::retry, QStringLiteral("advice")};
}
// "PPFP" → four verdicts; "PR" → a pass and a running report.
std::vector<DiagStep> steps(const QString &pattern) {
    std::vector<DiagStep> out;
    // Ids start at 1, so "PFPF" fails checks 2 and 4 with the details 失败2 and 失败4. A character
    // other than P or F becomes a running step.
    for (int i = 0; i < pattern.size(); ++i) {
        const int id = i + 1;
        if (pattern[i] == QLatin1Char('P')) out.push_back(passed(id));
        else if (pattern[i] == QLatin1Char('F')) out.push_back(failed(id, QStringLiteral("失败%1").arg(id)));
        else out.push_back(DiagnosisService::runningStep(id));
    }
    return out;
}
} // namespace

class SupportSnapshotTest : public QObject {
    Q_OBJECT
private slots:
    void summarize_data() {
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all passed") << "PPPP" << "全部通过——线路正常。若仍无法访问，问题大概率在您的本地网络或目标网站。";
        QTest::newRow("two failed") << "PFPF" << "· 出口一致性（TCP）：失败2\n· UDP 出口（STUN）：失败4";
        // Failures are listed as soon as they are known, even while another check runs; the
        // progress text appears only when nothing has failed so far.
        QTest::newRow("failure while running") << "FR" << "· 连通性与延迟：失败1";
        // Passes alone are not enough for the all-clear: with a step still running, the run counts
        // as unfinished.
        QTest::newRow("still running") << "PPR" << "检测进行中…";
        QTest::newRow("nothing yet") << "" << "检测进行中…";
    }
    void summarize() {
        QFETCH(QString, pattern);
        QFETCH(QString, expected);
        QCOMPARE(DiagnosisService::summarize(steps(pattern)), expected);
    }

    void build_data() {
        QTest::addColumn<QString>("version");
        QTest::addColumn<QString>("tail");
        QTest::addColumn<QString>("pattern");
        QTest::addColumn<QString>("lineNo"); // "-" for absent
        QTest::addColumn<int>("verdict");
        QTest::addColumn<QString>("expected");
        QTest::newRow("all passed") << "0.1.0" << "1c0b9a77" << "PPPP" << "LA-1001" << int(EgressVerdict::ok)
                                    << "[环境快照] v0.1.0 | 专线 LA-1001 | 出口一致 | 设备…1c0b9a77 | 体检全通过";
        // Failed checks appear by title, joined with a slash; their details stay out of the
        // snapshot.
        QTest::newRow("checks 2 and 4 failed") << "0.1.0" << "1c0b9a77" << "PFPF" << "LA-1001" << int(EgressVerdict::reheal)
                                               << "[环境快照] v0.1.0 | 专线 LA-1001 | 出口异常 | 设备…1c0b9a77 | 体检异常:出口一致性（TCP）/UDP 出口（STUN）";
        // An unknown version turns into "v?", while an empty device tail, an absent line and an
        // empty run drop their whole part, separator included. The egress part stays, as unknown.
        QTest::newRow("nothing known") << "" << "" << "" << "-" << int(EgressVerdict::unknown) << "[环境快照] v? | 出口未知";
        QTest::newRow("empty line number") << "0.1.0" << "" << "" << "" << int(EgressVerdict::unknown) << "[环境快照] v0.1.0 | 出口未知";
    }
    void build() {
        QFETCH(QString, version);
        QFETCH(QString, tail);
        QFETCH(QString, pattern);
        QFETCH(QString, lineNo);
        QFETCH(int, verdict);
        QFETCH(QString, expected);
        // Only "-" becomes nullopt. An empty string stays a present but empty value, so the two
        // last rows reach build() differently and must both leave the line out.
        const std::optional<QString> line = lineNo == QLatin1String("-") ? std::nullopt : std::optional<QString>(lineNo);
        QCOMPARE(SupportSnapshot::build(version, tail, steps(pattern), line, EgressVerdict(verdict)), expected);
    }

    void deviceTail_data() {
        QTest::addColumn<QString>("id");
        QTest::addColumn<QString>("expected");
        // The tail is the last eight characters, here the end of 3e2d1c0b9a77. The next rows cover
        // exactly eight and fewer, where the id comes back whole.
        QTest::newRow("uuid") << "5f1d3c2a-7b8e-4c11-9a0f-3e2d1c0b9a77" << "1c0b9a77";
        QTest::newRow("eight") << "abcdefgh" << "abcdefgh";
        QTest::newRow("short") << "abc" << "abc";
        QTest::newRow("empty") << "" << "";
    }
    void deviceTail() {
        QFETCH(QString, id);
        QFETCH(QString, expected);
        QCOMPARE(SupportSnapshot::deviceTail(id), expected);
    }

    void ticketText_data() {
        QTest::addColumn<QString>("description");
        QTest::addColumn<QString>("expected");
        QTest::newRow("empty") << "" << "S";
        // A description of nothing but whitespace counts as empty, so the ticket is the snapshot
        // "S" alone, with no trailing newline.
        QTest::newRow("blank") << "  \n\t " << "S";
        // The description is trimmed at both ends before it goes on its own line below the
        // snapshot.
        QTest::newRow("trimmed") << "  打不开网页 \n" << "S\n打不开网页";
    }
    void ticketText() {
        QFETCH(QString, description);
        QFETCH(QString, expected);
        QCOMPARE(SupportSnapshot::ticketText(QStringLiteral("S"), description), expected);
    }
};

QTEST_MAIN(SupportSnapshotTest)
#include "test_support_snapshot.moc"
