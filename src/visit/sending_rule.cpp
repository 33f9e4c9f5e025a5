#include "visit/sending_rule.h"

#include <algorithm>

#include "platform/clock.h"

namespace mx {

void SendingRule::refill(uint32_t now) {
    constexpr int32_t full = kBurstLines * kTicksPerLine;
    if (started_) {
        // A pause longer than the burst takes to fill counts as the full burst, whatever the
        // clock did meanwhile.
        const int32_t elapsed = ElapsedTicks(now, last_);
        credit_ = std::min<int32_t>(full, credit_ + std::min<int32_t>(elapsed, full));
    }
    started_ = true;
    last_ = now;
}

bool SendingRule::MayGo(uint32_t now) {
    refill(now);
    return credit_ >= kTicksPerLine;
}

void SendingRule::Went(uint32_t now) {
    refill(now);
    credit_ = std::max<int32_t>(credit_ - kTicksPerLine, 0);
}

int32_t SendingRule::TicksUntilNext(uint32_t now) {
    refill(now);
    return std::max<int32_t>(kTicksPerLine - credit_, 0);
}

}  // namespace mx
