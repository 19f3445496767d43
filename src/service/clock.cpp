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
    // Digits written by hand: this runs for every log record.
    char buf[32];
    auto put = [&buf](int at, long long v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            buf[at + i] = char('0' + v % 10);
    };
    put(0, tm.tm_year + 1900, 4);
    buf[4] = '-';
    put(5, tm.tm_mon + 1, 2);
    buf[7] = '-';
    put(8, tm.tm_mday, 2);
    buf[10] = 'T';
    put(11, tm.tm_hour, 2);
    buf[13] = ':';
    put(14, tm.tm_min, 2);
    buf[16] = ':';
    put(17, tm.tm_sec, 2);
    buf[19] = '.';
    put(20, frac / 1000, 3);
    int n = 23;
    if (frac % 1000 != 0) {
        put(23, frac % 1000, 3);
        n = 26;
    }
    return QString::fromLatin1(buf, n);
}

} // namespace tavro
