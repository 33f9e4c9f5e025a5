#pragma once
// The link's two speed limits, both token buckets on a millisecond clock the caller passes
// in (so tests step time by hand):
// - sending: the link stays under the chat server's flood limits, or the server would hold
//   its lines back and in the end drop it ("Excess Flood").  The reference is ngircd with
//   its defaults, which passes on a burst of a client's lines at about three and a half a
//   second and keeps up with five a second sent evenly: the link sends a burst of
//   kSendBurst lines, then one every kSendIntervalMs (three a second, with room for the
//   PING after each batch), so that the server does not hold its lines back.
// - receiving: a flood from the network is not written through into the ring.  Each sender
//   has its own bucket (a link relays a whole board through one nick, so it is generous);
//   lines past it are left out, and the first left-out line of each flood gets one notice.
//   A flood lasts until the sender has been quiet long enough for the bucket to fill.
//   Beside them one bucket holds the channel as a whole, so that a flood from many nicks
//   (each sending a line or two) is held back too, with one notice while it lasts.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace mx {

inline constexpr int kSendBurst = 4;
inline constexpr int64_t kSendIntervalMs = 333;
inline constexpr int kReceiveBurst = 10;
inline constexpr int64_t kReceiveIntervalMs = 1000;
inline constexpr int kChannelBurst = 30;
inline constexpr int64_t kChannelIntervalMs = 200;

/// `burst` tokens at once, then one more every `intervalMs`, never more than `burst` saved.
class TokenBucket {
public:
    TokenBucket(int burst, int64_t intervalMs);
    /// Takes a token when there is one.
    bool Take(int64_t nowMs);
    /// Milliseconds until a token is there (0: now).
    int64_t WaitMs(int64_t nowMs);
    /// True when every token is back.
    bool Full(int64_t nowMs);

private:
    void refill(int64_t nowMs);

    int burst_;
    int64_t intervalMs_;
    int tokens_;
    int64_t last_ = INT64_MIN;  // the time the last refill counted up to
};

enum class FloodVerdict {
    Pass,           // write the line
    Notice,         // leave it out, and say once that the sender's lines are being left out
    Drop,           // leave it out quietly: the notice for this flood has been given
    ChannelNotice,  // leave it out, and say once that the channel as a whole is too fast
};

/// The receiving limit, one bucket per sender (nicks compared as IRC compares them).
class FloodLimiter {
public:
    explicit FloodLimiter(int burst = kReceiveBurst, int64_t intervalMs = kReceiveIntervalMs,
                          int channelBurst = kChannelBurst,
                          int64_t channelIntervalMs = kChannelIntervalMs);
    FloodVerdict Check(std::string_view nick, int64_t nowMs);

private:
    struct Sender {
        TokenBucket bucket;
        bool flooding = false;
    };
    static constexpr size_t kMostSenders = 256;

    int burst_;
    int64_t intervalMs_;
    std::map<std::string, Sender> senders_;  // by folded nick
    Sender channel_;
};

}  // namespace mx
