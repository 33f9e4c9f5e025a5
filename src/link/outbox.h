#pragma once
// The lines waiting to go to the channel, and those sent but not yet known to have arrived.
// A line written to the connection is not yet in the channel: a server that hangs or dies
// loses what it had not read.  So a written line stays, marked with the batch it went in,
// until the server answers the PING that closed that batch (it reads in order, so the PONG
// shows that everything before it was taken); after a lost connection the unconfirmed lines
// go again first.  Lines are kept up to a bound and for a limited time; what is left out is
// counted, and the count is taken once, for one announcement.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

namespace mx {

inline constexpr size_t kOutboxLines = 400;
/// A line older than this is left out rather than delivered that late.
inline constexpr int64_t kOutboxLineMaxAgeMs = 180000;
/// At most this many bytes of lines are written and not yet confirmed (a single longer line
/// goes alone): the server's PONGs set the pace, so that a server slower than the pacing
/// (ircd-hybrid passes a client's lines on at about one a second, and drops it when its
/// 2560-byte read queue overflows) is never flooded.  It is also all a link can send again.
inline constexpr size_t kOutboxInFlightBytes = 1024;

class Outbox {
public:
    explicit Outbox(size_t capacity = kOutboxLines) : capacity_(capacity) {}

    /// Keeps the line; false (and counted) when the outbox is full.
    bool Push(std::string line, int64_t now = 0);
    /// True when no line waits to be written (some may still wait for confirmation).
    bool Empty() const { return waiting_.empty(); }
    /// The lines waiting to be written and those written but unconfirmed.
    size_t Size() const { return waiting_.size() + sent_.size(); }
    size_t Unconfirmed() const { return sent_.size(); }
    /// The bytes of the lines written but not yet confirmed.
    size_t UnconfirmedBytes() const { return sentBytes_; }
    const std::string& Front() const { return waiting_.front().text; }
    /// The front line was written, in batch `batch`.
    void Sent(uint64_t batch);
    /// The server has taken every batch up to `batch`.
    void Confirm(uint64_t batch);
    /// The connection is gone: the unconfirmed lines wait again, first.
    void Resend();
    /// Leaves out the waiting lines that came before `cutoff` (counted).
    void DropOlderThan(int64_t cutoff);
    /// The lines left out since the last call; 0 again afterwards.
    size_t TakeOverflow();

private:
    struct Line {
        std::string text;
        int64_t at = 0;
        uint64_t batch = 0;
    };
    size_t capacity_;
    std::deque<Line> waiting_;
    std::deque<Line> sent_;
    size_t overflow_ = 0;
    size_t sentBytes_ = 0;
};

}  // namespace mx
