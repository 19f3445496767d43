/*
 * Reads the verification state with the strict readers, where a wrong type throws ModelError, and
 * maps the known states to their labels.
 */
#include "model/kyc.h"
#include "model/json_read.h"

namespace tavro {

using namespace jsonread;

KycStatus KycStatus::fromJson(const nlohmann::json &j)
{
    requireObject(j, "KycStatus");
    KycStatus k;
    k.kycState = stringOr(j, "kyc_state", QStringLiteral("none"));
    // Not read leniently: a count sent as the text "2" throws, while absent or null gives 0.
    k.filesCount = intOr(j, "files_count", 0);
    checkString(j, "kyc_path");
    checkString(j, "kyc_submitted_at");
    checkString(j, "kyc_reviewed_at");
    return k;
}

QString KycStatus::stateLabel() const
{
    if (kycState == u"none")
        return QStringLiteral("未提交");
    if (kycState == u"pending")
        return QStringLiteral("审核中");
    if (kycState == u"approved")
        return QStringLiteral("已通过");
    if (kycState == u"rejected")
        return QStringLiteral("已驳回");
    return kycState;
}

} // namespace tavro
