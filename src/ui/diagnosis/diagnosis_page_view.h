#pragma once
// The diagnosis screen's decisions and texts: the four step cards, the summary card, one
// prescription per failed check with its action, the guides and the main button. The page only
// lays these out.
#include "service/diagnosis/diag_step.h"
#include "ui/kit/tone.h"
#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <vector>

namespace tavro::diagnosis_page {

inline const QString kNoDeviceId = QStringLiteral("无法获取设备标识，请重启应用后重试");
// The connection failed closed: every check would only meet the block, so none runs.
inline const QString kBlockedHeading = QStringLiteral("线路已安全阻断");
inline const QString kBlockedText = QStringLiteral("连接异常时，为保护您的安全已阻断全部流量，此时无法检测本机网络、DNS 与 UDP。请先一键修复线路，再重新体检。");
inline const QString kBlockedCard = QStringLiteral("线路已阻断·修复后再检测");
inline const QString kBlockedPrescription = QStringLiteral("线路已阻断：连接异常，可一键为您恢复");

struct Card {
    int id = 0;
    QString title;
    QString state; // "waiting", "running", "pass", "fail"
    QString detail;
    bool operator==(const Card &) const = default;
};

struct Prescription {
    int id = 0;
    QString text;   // title "：" advice (or detail)
    QString action; // "reheal", "guideNetwork", "guideDns", "retry", "" for none
    QString actionText;
    bool operator==(const Prescription &) const = default;
};

struct Guide {
    QString title;
    QStringList lines;
};
// "network" or "dns".
Guide guide(const QString &kind);

// The screen's state: the latest report per check, running, done, an error text.
struct Inputs {
    std::map<int, DiagStep> reports;
    bool running = false;
    bool done = false;
    QString error;
    bool lineBlocked = false; // the connection is in its fail-closed error state
};

struct View {
    bool errorShown = false;
    std::vector<Card> cards;
    bool summaryShown = false;
    bool summaryAttention = false; // amber "发现可优化项" rather than teal "线路正常"
    QString summaryHeading;
    Tone summaryTone = Tone::Success;
    QString summaryText;
    std::vector<Prescription> prescriptions;
    bool supportLinkShown = false;
    QString mainText;
    bool mainEnabled = true;
    bool retryEnabled = true;
};

std::vector<DiagStep> inOrder(const std::map<int, DiagStep> &reports);
View compute(const Inputs &in);

} // namespace tavro::diagnosis_page
