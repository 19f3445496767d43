#pragma once
// One injectable source for the time of day, so relative times and "stable for N days" are testable.
#include <QDateTime>
#include <QString>
#include <chrono>
#include <functional>

namespace tavro {

class Clock {
public:
    using TimePoint = std::chrono::system_clock::time_point;
    static TimePoint now();
    static QDateTime nowDateTime();
    // The same instant in UTC: for ages and intervals, which then need no time-zone lookup.
    static QDateTime nowUtc();
    // Tests replace the clock; an empty function restores the system clock.
    static void setSource(std::function<TimePoint()> source);
};

// Local wall-clock time, ISO 8601 extended without zone: 2026-03-01T10:15:02.123 and, only when the
// microseconds are not zero, 2026-03-01T10:15:02.123456.
QString formatLocalIso(Clock::TimePoint t);
// The same into buf (at least 26 bytes); returns the length. For the logger's hot path.
int formatLocalIso(Clock::TimePoint t, char *buf);
inline QString nowLocalIso() { return formatLocalIso(Clock::now()); }

} // namespace tavro
