/*
 * Reads the quota figures and derives display ratios from total and used alone.
 */
#include "model/quota.h"
#include "model/json_read.h"
#include <algorithm>

namespace tavro {

using namespace jsonread;

Quota Quota::fromJson(const nlohmann::json &j)
{
    requireObject(j, "Quota");
    Quota q;
    q.quotaTotalMb = numOr(j, "quota_total_mb", 0);
    q.usedMb = numOr(j, "used_mb", 0);
    q.quotaRemainingMb = numOr(j, "quota_remaining_mb", 0);
    const auto *d = find(j, "has_device");
    q.hasDevice = d && d->is_boolean() && d->get<bool>();
    return q;
}

double Quota::usedRatio() const
{
    // Written as a negation so that NaN is caught as well as zero and negative totals.
    if (!(quotaTotalMb > 0))
        return 0;
    return std::clamp(usedMb / quotaTotalMb, 0.0, 1.0);
}

double Quota::remainingRatio() const
{
    // Needed although usedRatio() checks too: its 0 would otherwise turn into a full 1 here.
    if (!(quotaTotalMb > 0))
        return 0;
    return std::clamp(1.0 - usedRatio(), 0.0, 1.0);
}

} // namespace tavro
