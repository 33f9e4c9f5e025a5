#pragma once
// How long the link waits before it tries the server again: kFirstRetryMs after the first
// failure, twice as long after each further one, at most kLongestRetryMs; a connection that
// reached the channel starts the series over.
#include <cstdint>

namespace mx {

inline constexpr int64_t kFirstRetryMs = 1000;
inline constexpr int64_t kLongestRetryMs = 120000;

class ReconnectDelay {
public:
    /// The wait before the next attempt, growing with each call.
    int64_t Next();
    void Reset() { failures_ = 0; }
    int Failures() const { return failures_; }

private:
    int failures_ = 0;
};

}  // namespace mx
