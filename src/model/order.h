#pragma once
// One order of the customer's order list.
#include <QString>
#include <nlohmann/json.hpp>

namespace tavro {

struct OrderCard {
    QString orderNo;
    QString planName;
    QString termLabel;
    QString status;
    QString tier;

    static OrderCard fromJson(const nlohmann::json &j);

    // Chinese label of the status; a status without one shows itself.
    QString statusLabel() const;
    bool isHardwareTier() const { return tier == u"lite" || tier == u"pro"; }
    bool tierKnown() const { return !tier.isEmpty(); }
};

} // namespace tavro
