#pragma once
// The state of the customer's identity verification.
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro {

struct KycStatus {
    QString kycState = QStringLiteral("none");
    qint64 filesCount = 0;

    // `kyc_path`, `kyc_submitted_at` and `kyc_reviewed_at` must be texts when present (not kept).
    static KycStatus fromJson(const nlohmann::json &j);

    // Chinese label of the state; a state without one shows itself.
    QString stateLabel() const;
};

} // namespace tavro
