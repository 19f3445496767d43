#pragma once
// The daily traffic of the last days, oldest first as the backend sends it.
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tavro {

struct TrafficDay {
    QString day;       // text form of `day` ("yyyy-MM-dd" as sent); "" when missing
    double usedMb = 0; // megabytes

    static TrafficDay fromJson(const nlohmann::json &j);
};

struct QuotaHistory {
    QList<TrafficDay> series;

    // `series` must be a list of objects; `days` must be a number when present (not kept).
    static QuotaHistory fromJson(const nlohmann::json &j);

    // Mean of the last 7 entries (or of all, when fewer); 0 for an empty series.
    double recentDailyAvg() const;
    double maxUsedMb() const;
    // Days with traffic over the whole series.
    int activeDays() const;
    // Days until remainingMb runs out at the recent average; nothing when the average is not positive.
    std::optional<double> etaDays(double remainingMb) const;
};

} // namespace tavro
