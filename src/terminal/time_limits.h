#pragma once
// The caller's time, in one place: the chat allowance with its five-minute warning, the
// keyboard time-outs of the chat loop and of menus, and the one-second wait.  All of it is
// measured in ticks of the tick clock (platform/clock.h).
//
// A keyboard time-out is configured in seconds and turned into ticks with a factor per point:
//   menus and dialogs (GetKey, Cfg.SimpleTimeOut):  bell after x 9, hang-up after x 19
//   the chat loop (Cfg.ComplexTimeOut):  bell x 9 after entry; drop x 19 after entry until the
//                                       first printable key, then x 18 after the last one
// The products are formed in 32 bits, so any 16-bit number of seconds gives the time-out it says.
#include <cstdint>

#include "platform/clock.h"

namespace mx {

struct Session;

/// Fewer ticks than this left of the allowance: the caller is warned once.
inline constexpr int32_t kWarningTicks = 5 * static_cast<int32_t>(kTicksPerMinute);  // 5460

inline constexpr int32_t kBellTicksPerSecond = 9;
inline constexpr int32_t kHangUpTicksPerSecond = 19;
inline constexpr int32_t kFirstKeyTicksPerSecond = 19;
inline constexpr int32_t kNextKeyTicksPerSecond = 18;

/// A time-out of `seconds` in ticks at `ticksPerSecond`.
inline int32_t TimeoutTicks(int16_t seconds, int32_t ticksPerSecond) {
    return static_cast<int32_t>(seconds) * ticksPerSecond;
}

/// The chat allowance in ticks: minutes left x 1092 x percent / 100, in floating point,
/// rounded to the nearest whole tick and held to the 32-bit range.
int32_t TimeAllowance(int32_t minutesLeft, int16_t timePercent);

/// CheckTime's answer.
enum class TimeCheck { Plenty, WarnedNow, UsedUp };

/// UsedUp when the allowance is used up; WarnedNow once (after a bell) when fewer than five
/// minutes are left; else Plenty.
TimeCheck CheckTime(Session& s);
/// Whether the allowance is used up, without CheckTime's warning.  Dialogs use it to tell the
/// empty key of a used-up allowance from input.
bool TimeUsedUp(Session& s);
/// Ticks of the allowance still left (negative once it is overdrawn).
int64_t TicksLeft(Session& s);
/// Whole minutes of a tick count, rounded down (towards minus infinity).
int64_t WholeMinutes(int64_t ticks);
/// Ticks from now to the next point at which the allowance needs attention without any input
/// (the warning, then the end); the point lies one tick after its limit, and may have passed.
int64_t TicksToAllowancePoint(Session& s);

/// Waits 18 ticks (about one second) without spinning.
void WaitOneSecond(Session& s);

}  // namespace mx
