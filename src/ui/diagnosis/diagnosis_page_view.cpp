/*
 * Turns one set of inputs into what the diagnosis page displays, keeping no state of its own.
 * compute deals with the blocked line first and returns early; otherwise it builds the cards, then
 * the summary, then the prescriptions from the failed steps. The guides are fixed texts chosen by
 * kind.
 */
#include "ui/diagnosis/diagnosis_page_view.h"
#include "service/diagnosis/diagnosis_service.h"

namespace tavro::diagnosis_page {

namespace {
QString stateName(DiagState s) {
    switch (s) {
    case DiagState::running: return QStringLiteral("running");
    case DiagState::pass: return QStringLiteral("pass");
    case DiagState::fail: return QStringLiteral("fail");
    }
    return {};
}

Prescription prescriptionFor(const DiagStep &s) {
    // The step's detail stands in when there is no advice: title "DNS", no advice and detail
    // "timeout" give "DNS：timeout".
    Prescription p{s.id, s.title + QStringLiteral("：") + s.advice.value_or(s.detail), {}, {}};
    switch (s.fix) {
    case DiagFix::reheal: p.action = QStringLiteral("reheal"), p.actionText = QStringLiteral("一键修复"); break;
    case DiagFix::guideNetwork: p.action = QStringLiteral("guideNetwork"), p.actionText = QStringLiteral("查看怎么办"); break;
    case DiagFix::guideDns: p.action = QStringLiteral("guideDns"), p.actionText = QStringLiteral("查看怎么办"); break;
    case DiagFix::retry: p.action = QStringLiteral("retry"), p.actionText = QStringLiteral("重试"); break;
    // Action and button text stay empty, which leaves a prescription of text only.
    case DiagFix::none: break;
    }
    return p;
}
} // namespace

Guide guide(const QString &kind) {
    if (kind == QLatin1String("dns"))
        return {QStringLiteral("DNS 异常排查"),
                {QStringLiteral("1. 打开系统「网络设置」→ 当前网络 → DNS 服务器。"), QStringLiteral("2. 手动设置为 1.1.1.1 或 8.8.8.8。"),
                 QStringLiteral("3. 保存后断开并重新连接本机网络。"), QStringLiteral("4. 回到本页点「重新体检」确认。")}};
    // Any kind other than "dns" ends here, not just "network".
    return {QStringLiteral("本地网络排查"),
            {QStringLiteral("1. 确认电脑已连上 WiFi 或网线，能正常打开其他网站。"), QStringLiteral("2. 尝试重启路由器（断电 10 秒后再通电）。"),
             QStringLiteral("3. 若使用公司/公共网络，防火墙可能限制部分流量，可换手机热点测试。"),
             QStringLiteral("4. 完成后回到本页点「重新体检」确认。")}};
}

std::vector<DiagStep> inOrder(const std::map<int, DiagStep> &reports) {
    std::vector<DiagStep> out;
    // std::map iterates by ascending key, so reports that came in as 3, 1, 2 leave as 1, 2, 3.
    for (const auto &[id, step] : reports) out.push_back(step);
    return out;
}

View compute(const Inputs &in) {
    View v;
    // This branch ignores reports and error, and leaves mainEnabled and retryEnabled at their
    // default of true, so a re-check can still be started.
    if (in.lineBlocked) {
        for (int id = 1; id <= 4; ++id)
            v.cards.push_back({id, DiagnosisService::titleOf(id), QStringLiteral("waiting"), kBlockedCard});
        v.summaryShown = v.summaryAttention = true;
        v.summaryHeading = kBlockedHeading;
        v.summaryTone = Tone::Warning;
        v.summaryText = kBlockedText;
        // Id 0 lies outside the check ids 1 to 4, as this entry belongs to no single check.
        v.prescriptions.push_back({0, kBlockedPrescription, QStringLiteral("reheal"), QStringLiteral("一键修复")});
        v.supportLinkShown = true;
        v.mainText = QStringLiteral("重新体检");
        return v;
    }
    v.errorShown = !in.error.isEmpty();
    for (int id = 1; id <= 4; ++id) {
        const auto it = in.reports.find(id);
        if (it == in.reports.end())
            v.cards.push_back({id, DiagnosisService::titleOf(id), QStringLiteral("waiting"), QStringLiteral("等待中…")});
        else
            v.cards.push_back({id, DiagnosisService::titleOf(id), stateName(it->second.state), it->second.detail});
    }
    const std::vector<DiagStep> steps = inOrder(in.reports);
    bool anyFailed = false;
    for (const DiagStep &s : steps) anyFailed |= s.state == DiagState::fail;
    // done is false while a run is going, and an error text hides the summary even afterwards.
    v.summaryShown = in.done && !v.errorShown;
    v.summaryAttention = anyFailed;
    v.summaryHeading = anyFailed ? QStringLiteral("发现可优化项") : QStringLiteral("线路正常");
    v.summaryTone = anyFailed ? Tone::Warning : Tone::Success;
    v.summaryText = DiagnosisService::summarize(steps);
    // With check 1 passed and check 3 failed, a finished run yields one prescription, for 3, and
    // with it the support link. During the run the failed card already shows, but neither of these
    // does.
    if (v.summaryShown)
        for (const DiagStep &s : steps)
            if (s.state == DiagState::fail) v.prescriptions.push_back(prescriptionFor(s));
    v.supportLinkShown = !v.prescriptions.empty();
    v.mainText = in.running ? QStringLiteral("体检中…") : QStringLiteral("重新体检");
    v.mainEnabled = !in.running;
    v.retryEnabled = !in.running;
    return v;
}

} // namespace tavro::diagnosis_page
