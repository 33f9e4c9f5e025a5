#pragma once
// The tick clock: 18.2 ticks a second from the monotonic clock, wrapping at the program's own
// day of 1,572,480 ticks, and the wall clock: date and time texts, seconds since 1970.
#include <cstdint>
#include <string>

namespace mx {

inline constexpr uint32_t kTicksPerDay = 1572480;  // 1440 * 1092
inline constexpr uint32_t kTicksPerMinute = 1092;
inline constexpr uint32_t kTicksPerSecond = 18;  // the one-second wait

/// A source of ticks and of the date and time texts.
class Clock {
public:
    virtual ~Clock() = default;
    /// 0 .. kTicksPerDay-1, 18.2 a second.
    virtual uint32_t Ticks() = 0;
    /// Today as MM-DD-YYYY.
    virtual std::string DateText() = 0;
    /// Now as HH:MM:SS, 24-hour clock.
    virtual std::string TimeText() = 0;
    /// The wall clock in seconds since 1970-01-01 00:00 UTC, the same on every machine
    /// whatever its time zone (the time of sending that the message ring keeps).
    virtual int64_t UnixSeconds() = 0;
};

/// Ticks elapsed since `start`, exact across the wrap.
inline int32_t ElapsedTicks(uint32_t now, uint32_t start) {
    int64_t d = static_cast<int64_t>(now) - static_cast<int64_t>(start);
    if (d < 0) d += kTicksPerDay;
    return static_cast<int32_t>(d);
}
/// The tick `count` ticks after `start`, wrapped.
inline uint32_t TicksAfter(uint32_t start, uint32_t count) {
    return static_cast<uint32_t>((static_cast<uint64_t>(start) + count) % kTicksPerDay);
}

/// The real clock: monotonic ticks, local wall-clock texts.
class SystemClock : public Clock {
public:
    SystemClock();
    uint32_t Ticks() override;
    std::string DateText() override;
    std::string TimeText() override;
    int64_t UnixSeconds() override;

private:
    uint64_t originTicks_;  // ticks of local time-of-day at construction, so Ticks starts near it
    int64_t originNanos_;   // monotonic clock at construction
};

}  // namespace mx
