#pragma once
// The lines waiting to go to the channel: while the link is up they wait only for the send
// pacing; while it is down they are kept, up to a bound.  What does not fit is counted, and
// the count is taken once, for one announcement, when the link is back.  A line leaves the
// outbox when it is written to the connection, so no line is sent twice.
#include <cstddef>
#include <deque>
#include <string>

namespace mx {

inline constexpr size_t kOutboxLines = 200;

class Outbox {
public:
    explicit Outbox(size_t capacity = kOutboxLines) : capacity_(capacity) {}

    /// Keeps the line; false (and counted) when the outbox is full.
    bool Push(std::string line);
    bool Empty() const { return lines_.empty(); }
    size_t Size() const { return lines_.size(); }
    const std::string& Front() const { return lines_.front(); }
    void Pop() { lines_.pop_front(); }
    /// The lines left out since the last call; 0 again afterwards.
    size_t TakeOverflow();

private:
    size_t capacity_;
    std::deque<std::string> lines_;
    size_t overflow_ = 0;
};

}  // namespace mx
