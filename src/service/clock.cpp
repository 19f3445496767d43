#include "service/clock.h"
#include <ctime>

namespace tavro {
namespace {
std::function<Clock::TimePoint()> &source() {
    static std::function<Clock::TimePoint()> s;
    return s;
}
} // namespace

Clock::TimePoint Clock::now() { return source() ? source()() : std::chrono::system_clock::now(); }

QDateTime Clock::nowDateTime() {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now().time_since_epoch()).count();
    return QDateTime::fromMSecsSinceEpoch(ms);
}

void Clock::setSource(std::function<TimePoint()> s) { source() = std::move(s); }

QString formatLocalIso(Clock::TimePoint t) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long long frac = us % 1000000;
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    std::tm tm{};
#ifdef _WIN32
    localtime_s(&tm, &secs);
#else
    localtime_r(&secs, &tm);
#endif
    char buf[48];
    const int n = std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03lld", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec, frac / 1000);
    QString out = QString::fromLatin1(buf, n);
    if (frac % 1000 != 0)
        out += QStringLiteral("%1").arg(frac % 1000, 3, 10, QLatin1Char('0'));
    return out;
}

} // namespace tavro
