/*
 * Gives the time of day from a replaceable source, falling back to the system clock, and formats a
 * time point as local ISO text. The Qt date values are built from the same source, cut to
 * milliseconds. Formatting keeps the date and time up to the second in a per-thread cache and adds
 * the fraction each time.
 */
#include "service/clock.h"
#include <cstring>
#include <ctime>

namespace tavro {
namespace {
std::function<Clock::TimePoint()> &source() {
    static std::function<Clock::TimePoint()> s;
    return s;
}
} // namespace

Clock::TimePoint Clock::now() { return source() ? source()() : std::chrono::system_clock::now(); }

namespace {
qint64 nowMs() { return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count(); }
} // namespace

QDateTime Clock::nowDateTime() { return QDateTime::fromMSecsSinceEpoch(nowMs()); }
QDateTime Clock::nowUtc() { return QDateTime::fromMSecsSinceEpoch(nowMs(), Qt::UTC); }

void Clock::setSource(std::function<TimePoint()> s) { source() = std::move(s); }

QString formatLocalIso(Clock::TimePoint t) {
    char buf[32];
    const int n = formatLocalIso(t, buf);
    return QString::fromLatin1(buf, n);
}

int formatLocalIso(Clock::TimePoint t, char *buf) {
    using namespace std::chrono;
    const auto us = duration_cast<microseconds>(t.time_since_epoch()).count();
    std::time_t secs = static_cast<std::time_t>(us / 1000000);
    long long frac = us % 1000000;
    // Division truncates toward zero, so times before 1970 need a borrow: -1 µs gives second 0 and
    // fraction -1, which becomes second -1 and fraction 999999.
    if (frac < 0) {
        frac += 1000000;
        --secs;
    }
    // Fills the digits from right to left with leading zeros: the value 7 in 3 digits becomes 007.
    auto put = [&buf](int at, long long v, int digits) {
        for (int i = digits - 1; i >= 0; --i, v /= 10)
            buf[at + i] = char('0' + v % 10);
    };
    // The local-time conversion takes a process-wide lock: records of the same second share it.
    thread_local std::time_t cachedSecs = -1;
    thread_local char cachedHead[19];
    if (secs != cachedSecs) {
        std::tm tm{};
#ifdef _WIN32
        localtime_s(&tm, &secs);
#else
        localtime_r(&secs, &tm);
#endif
        // Digits written by hand: this runs for every log record.
        char *h = cachedHead;
        auto putHead = [h](int at, long long v, int digits) {
            for (int i = digits - 1; i >= 0; --i, v /= 10)
                h[at + i] = char('0' + v % 10);
        };
        putHead(0, tm.tm_year + 1900, 4);
        h[4] = '-';
        putHead(5, tm.tm_mon + 1, 2);
        h[7] = '-';
        putHead(8, tm.tm_mday, 2);
        h[10] = 'T';
        putHead(11, tm.tm_hour, 2);
        h[13] = ':';
        putHead(14, tm.tm_min, 2);
        h[16] = ':';
        putHead(17, tm.tm_sec, 2);
        // Stored only after the head is complete, so the cached second and its text belong
        // together.
        cachedSecs = secs;
    }
    // Copies exactly 19 characters; no terminator is written, so callers must use the returned
    // length.
    std::memcpy(buf, cachedHead, sizeof cachedHead);
    buf[19] = '.';
    put(20, frac / 1000, 3);
    int n = 23;
    // A fraction of 123456 gives 123 and then 456, length 26; 123000 stops after 123, length 23.
    if (frac % 1000 != 0) {
        put(23, frac % 1000, 3);
        n = 26;
    }
    return n;
}

} // namespace tavro
