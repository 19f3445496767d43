/*
 * Reads the daily series strictly, then computes its statistics on demand from the stored entries.
 * One bad element rejects the whole history, and the estimate of days left builds on the recent
 * average.
 */
#include "model/quota_history.h"
#include "model/json_read.h"
#include <algorithm>

namespace tavro {

using namespace jsonread;

TrafficDay TrafficDay::fromJson(const nlohmann::json &j)
{
    requireObject(j, "TrafficDay");
    TrafficDay d;
    d.day = optText(j, "day").value_or(QString());
    d.usedMb = numOr(j, "used_mb", 0.0);
    return d;
}

QuotaHistory QuotaHistory::fromJson(const nlohmann::json &j)
{
    requireObject(j, "QuotaHistory");
    QuotaHistory h;
    (void)optNum(j, "days");
    const auto *s = find(j, "series");
    // No series, or null, is a valid empty history; any other non-array throws below.
    if (!s || s->is_null())
        return h;
    if (!s->is_array())
        throw ModelError("series", "array", typeName(*s));
    h.series.reserve(qsizetype(s->size()));
    for (const auto &e : *s) {
        if (!e.is_object())
            throw ModelError("series", "array of objects", "an element of type " + typeName(e));
        h.series.append(TrafficDay::fromJson(e));
    }
    return h;
}

double QuotaHistory::recentDailyAvg() const
{
    if (series.isEmpty())
        return 0;
    // With 10 entries this is 3, so entries 3 to 9 are averaged over 7; with 4 entries it is 0 and
    // the divisor is 4.
    const qsizetype from = std::max<qsizetype>(0, series.size() - 7);
    double sum = 0;
    for (qsizetype i = from; i < series.size(); ++i)
        sum += series[i].usedMb;
    return sum / double(series.size() - from);
}

double QuotaHistory::maxUsedMb() const
{
    if (series.isEmpty())
        return 0;
    // Starts from a real entry, so the result is always a value from the series.
    double m = series.first().usedMb;
    for (const auto &d : series)
        m = std::max(m, d.usedMb);
    return m;
}

int QuotaHistory::activeDays() const
{
    return int(std::count_if(series.begin(), series.end(), [](const TrafficDay &d) { return d.usedMb > 0; }));
}

std::optional<double> QuotaHistory::etaDays(double remainingMb) const
{
    const double avg = recentDailyAvg();
    // Avoids dividing by zero, and the negated form also catches NaN.
    if (!(avg > 0))
        return std::nullopt;
    return remainingMb / avg;
}

} // namespace tavro
