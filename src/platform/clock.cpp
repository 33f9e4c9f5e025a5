#include "platform/clock.h"

#include <time.h>

#include <cstdio>

namespace mx {
namespace {

int64_t monotonicNanos() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000LL + ts.tv_nsec;
}

tm localNow() {
    time_t t = time(nullptr);
    tm out{};
    localtime_r(&t, &out);
    return out;
}

}  // namespace

SystemClock::SystemClock() : originNanos_(monotonicNanos()) {
    // Start the count at the tick of the local time of day, as a PC's timer would be, but
    // advance it from the monotonic clock so that a clock change never makes a wait late.
    tm now = localNow();
    int64_t seconds = now.tm_hour * 3600 + now.tm_min * 60 + now.tm_sec;
    originTicks_ = static_cast<uint64_t>(seconds * kTicksPerMinute / 60);
}

uint32_t SystemClock::Ticks() {
    int64_t elapsed = monotonicNanos() - originNanos_;
    // 18.2 ticks a second: 1092 ticks a minute.
    uint64_t ticks =
        originTicks_ + static_cast<uint64_t>(elapsed / 1000000LL) * kTicksPerMinute / 60000;
    return static_cast<uint32_t>(ticks % kTicksPerDay);
}

std::string SystemClock::DateText() {
    tm now = localNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d-%02d-%04d", now.tm_mon + 1, now.tm_mday,
                  now.tm_year + 1900);
    return buf;
}

std::string SystemClock::TimeText() {
    tm now = localNow();
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02d:%02d:%02d", now.tm_hour, now.tm_min, now.tm_sec);
    return buf;
}

int64_t SystemClock::UnixSeconds() { return static_cast<int64_t>(time(nullptr)); }

}  // namespace mx
