#pragma once
// The connection screen's decisions and texts: status badge, power button, hint, exit identity
// card, traffic figures, re-heal and error notices, the bell's count, and what the power button
// does. The page only lays these out.
#include "model/device.h"
#include "model/profile.h"
#include "service/tunnel/clash_api.h"
#include "service/tunnel/connection_service.h"
#include "ui/kit/tone.h"
#include <QDateTime>
#include <QString>
#include <optional>

namespace tavro {

namespace connection_page {

struct Rate {
    QString number;
    QString unit;
    bool operator==(const Rate &) const = default;
};
// The unit is chosen from the raw rate first, then the number is rounded in that unit.
Rate formatRate(double bytesPerSecond);
QString sessionLine(double downTotalMb, double upTotalMb);
QString hintFor(ConnStatus status, bool coreStarting);
Tone statusTone(ConnStatus status);
// "已稳定运行 N 天" for N >= 1 whole days since the assignment, else "今日启用" (also in the future).
QString stableRunLabel(const QDateTime &assignedAt, const QDateTime &now);
QString networkLabel(const QString &raw);
// The exit address shown on the card ("" when the row is hidden).
QString exitIpText(const QString &maskedIp, const QString &serviceExitIp);
bool rehealNoticeShown(const std::optional<QDateTime> &lastRehealAt, const QDateTime &now);
QString verdictText(EgressVerdict verdict);
Tone verdictTone(EgressVerdict verdict);
int bellCount(int unread, bool updateAvailable);

enum class ToggleAction { none, connect, disconnect };
ToggleAction toggleActionFor(ConnStatus status);

// Everything the screen watches, as of one rebuild.
struct Inputs {
    ConnStatus status = ConnStatus::disconnected;
    bool coreStarting = false;
    QString exitIp = QStringLiteral("—");
    QString lastError;
    std::optional<EgressIdentity> identity;
    EgressVerdict verdict = EgressVerdict::unknown;
    std::optional<QDateTime> lastRehealAt;
    Traffic traffic;
    std::optional<DeviceInfo> device;
    int unread = 0;
    bool updateAvailable = false;
    bool lockedOut = false; // an earlier run's guard still holds traffic
    QDateTime now;
};

// What the screen shows for those inputs.
struct View {
    QString statusLabel;
    Tone statusTone = Tone::Neutral;
    bool powerBusy = false;
    bool powerEnabled = true;
    bool powerActive = false;
    QString hint;
    bool identityShown = false;
    QString identityPlaceholder;
    QString lineNo; // "" when there is none
    QString location;
    QString network;
    QString exitIp;
    QString stableRun;
    QString verdictText;
    Tone verdictTone = Tone::Neutral;
    Rate down;
    Rate up;
    QString session; // "" unless connected
    bool rehealNotice = false;
    QString errorNotice; // "" unless the status is error
    QString guardNotice; // "" unless an earlier run's guard still holds traffic
    int bellCount = 0;
    bool operator==(const View &) const = default;
};
View compute(const Inputs &in);

} // namespace connection_page

} // namespace tavro
