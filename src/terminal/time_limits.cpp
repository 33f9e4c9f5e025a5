/*
 * Measures a visit's use of its time against an allowance in ticks. Each check takes the ticks
 * elapsed since s.time.StartTick and compares them with s.time.AllowedTicks, so both must be set
 * beforehand. CheckTime is the one that changes state: it rings the bell and sets TimeWarned,
 * which TicksToAllowancePoint then reads to choose between the warning and the end as the next
 * point.
 */
#include "terminal/time_limits.h"

#include <cmath>
#include <limits>

#include "platform/platform.h"
#include "terminal/output.h"
#include "visit/session.h"

namespace mx {
namespace {

int64_t ticksUsed(Session& s) { return ElapsedTicks(s.platform.clock().Ticks(), s.time.StartTick); }

}  // namespace

int32_t TimeAllowance(int32_t minutesLeft, int16_t timePercent) {
    // 60 minutes at 50 percent give 60 x 1092 x 0.5 = 32760 ticks.
    double ticks = (static_cast<double>(minutesLeft) * kTicksPerMinute) * (timePercent * 0.01);
    double rounded = std::round(ticks);
    // A board that writes a huge "unlimited" minutes count gets the longest allowance there
    // is instead of a wrapped, negative one.
    if (rounded >= static_cast<double>(std::numeric_limits<int32_t>::max()))
        return std::numeric_limits<int32_t>::max();
    if (rounded <= static_cast<double>(std::numeric_limits<int32_t>::min()))
        return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(rounded);
}

TimeCheck CheckTime(Session& s) {
    const int64_t used = ticksUsed(s);
    if (used > s.time.AllowedTicks) return TimeCheck::UsedUp;
    // With 10920 ticks allowed, the warning comes from 5461 used ticks on; TimeWarned keeps later
    // calls from ringing again.
    if (used > static_cast<int64_t>(s.time.AllowedTicks) - kWarningTicks && !s.time.TimeWarned) {
        OutText(s, "\x07", LineEnd::None);
        s.time.TimeWarned = true;
        return TimeCheck::WarnedNow;
    }
    return TimeCheck::Plenty;
}

bool TimeUsedUp(Session& s) { return ticksUsed(s) > s.time.AllowedTicks; }

int64_t TicksLeft(Session& s) { return static_cast<int64_t>(s.time.AllowedTicks) - ticksUsed(s); }

int64_t WholeMinutes(int64_t ticks) {
    const int64_t perMinute = kTicksPerMinute;
    // Division truncates towards zero, so a negative count is rounded up in size first: -1 gives
    // -1, and -1093 gives -2.
    return ticks >= 0 ? ticks / perMinute : -((-ticks + perMinute - 1) / perMinute);
}

int64_t TicksToAllowancePoint(Session& s) {
    const int64_t used = ticksUsed(s);
    const int64_t allowance = s.time.AllowedTicks;
    // The + 1 matches the strict comparisons in CheckTime: exactly at a limit nothing happens yet.
    if (!s.time.TimeWarned && allowance - kWarningTicks + 1 - used > 0)
        return allowance - kWarningTicks + 1 - used;
    return allowance + 1 - used;
}

void WaitOneSecond(Session& s) {
    Clock& clock = s.platform.clock();
    const uint32_t start = clock.Ticks();
    // More than 17 ticks (18, one second), exact across midnight; the platform sleeps until then.
    const int32_t second = static_cast<int32_t>(kTicksPerSecond);
    for (int32_t elapsed = 0; (elapsed = ElapsedTicks(clock.Ticks(), start)) < second;)
        s.platform.idle(static_cast<uint32_t>(second - elapsed));
}

}  // namespace mx
