/*
 * Compares the ticks elapsed since the visit began with its allowance, ringing a bell as the end
 * nears.
 */
#include "chat/check_time.h"

#include "platform/clock.h"
#include "startup/session.h"
#include "terminal/output.h"

namespace mx {

int CheckTime(Session& s) {
    int64_t elapsed = ElapsedTicks(s.platform.clock().Ticks(), s.visit.StartTick);
    if (elapsed > s.visit.AllowedTicks) return 2;
    // At 18.2 ticks a second, 5460 ticks are five minutes.
    if (elapsed > static_cast<int64_t>(s.visit.AllowedTicks) - 5460 && !s.visit.TimeWarned) {
        OutText(s, "\x07", LineEnd::None);
        s.visit.TimeWarned = true;
        return 1;
    }
    return 0;
}

}  // namespace mx
