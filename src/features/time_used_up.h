#pragma once
// Whether the caller's chat time is used up, without the side effects of CheckTime (its
// one-time warning).  Dialogs use it to tell the empty key of a used-up allowance from input.
#include "platform/clock.h"
#include "startup/session.h"

namespace mx {

inline bool TimeUsedUp(Session& s) {
    return ElapsedTicks(s.platform.clock().Ticks(), s.visit.StartTick) > s.visit.AllowedTicks;
}

}  // namespace mx
