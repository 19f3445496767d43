#pragma once
// The customer's data quota, in megabytes.
#include <nlohmann/json.hpp>

namespace tavro {

struct Quota {
    double quotaTotalMb = 0;
    double usedMb = 0;
    double quotaRemainingMb = 0;
    bool hasDevice = false;

    static Quota fromJson(const nlohmann::json &j);

    // used / total limited to 0..1; 0 without a positive total.
    double usedRatio() const;
    // 1 - usedRatio limited to 0..1; 0 without a positive total (not taken from quotaRemainingMb).
    double remainingRatio() const;
};

} // namespace tavro
