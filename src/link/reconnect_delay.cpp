/*
 * Derives each retry wait from the failure count alone.
 */
#include "link/reconnect_delay.h"

#include <algorithm>

namespace mx {

int64_t ReconnectDelay::Next() {
    int64_t delay = kFirstRetryMs;
    // Stopping at the cap keeps the doubling from overflowing: 64000 becomes 128000, trimmed to
    // 120000 below.
    for (int i = 0; i < failures_ && delay < kLongestRetryMs; ++i) delay *= 2;
    ++failures_;
    return std::min(delay, kLongestRetryMs);
}

}  // namespace mx
