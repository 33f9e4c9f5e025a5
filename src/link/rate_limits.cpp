#include "link/rate_limits.h"

#include <algorithm>

#include "link/irc_message.h"

namespace mx {

TokenBucket::TokenBucket(int burst, int64_t intervalMs)
    : burst_(std::max(burst, 1)), intervalMs_(std::max<int64_t>(intervalMs, 1)), tokens_(burst_) {}

void TokenBucket::refill(int64_t nowMs) {
    if (last_ == INT64_MIN || nowMs < last_) {
        last_ = nowMs;
        return;
    }
    if (tokens_ >= burst_) {
        last_ = nowMs;
        return;
    }
    const int64_t gained = (nowMs - last_) / intervalMs_;
    if (gained <= 0) return;
    tokens_ = static_cast<int>(std::min<int64_t>(burst_, tokens_ + gained));
    // What is left over counts towards the next token, unless the bucket is full.
    last_ = tokens_ >= burst_ ? nowMs : last_ + gained * intervalMs_;
}

bool TokenBucket::Take(int64_t nowMs) {
    refill(nowMs);
    if (tokens_ == 0) return false;
    --tokens_;
    return true;
}

int64_t TokenBucket::WaitMs(int64_t nowMs) {
    refill(nowMs);
    if (tokens_ > 0) return 0;
    return std::max<int64_t>(last_ + intervalMs_ - nowMs, 0);
}

bool TokenBucket::Full(int64_t nowMs) {
    refill(nowMs);
    return tokens_ >= burst_;
}

FloodLimiter::FloodLimiter(int burst, int64_t intervalMs, int channelBurst,
                           int64_t channelIntervalMs)
    : burst_(burst),
      intervalMs_(intervalMs),
      channel_{TokenBucket(channelBurst, channelIntervalMs)} {}

FloodVerdict FloodLimiter::Check(std::string_view nick, int64_t nowMs) {
    const std::string key = IrcFolded(nick);
    auto it = senders_.find(key);
    if (it == senders_.end()) {
        if (senders_.size() >= kMostSenders) {
            // Senders whose buckets are full again are no different from new ones.
            for (auto s = senders_.begin(); s != senders_.end();)
                s = s->second.bucket.Full(nowMs) ? senders_.erase(s) : std::next(s);
        }
        it = senders_.emplace(key, Sender{TokenBucket(burst_, intervalMs_), false}).first;
    }
    Sender& sender = it->second;
    // A flood is over once the sender has been quiet long enough to fill the bucket again;
    // a line let through in between (the bucket's one a second) does not end it.
    if (sender.flooding && sender.bucket.Full(nowMs)) sender.flooding = false;
    if (!sender.bucket.Take(nowMs)) {
        if (sender.flooding) return FloodVerdict::Drop;
        sender.flooding = true;
        return FloodVerdict::Notice;
    }
    if (channel_.flooding && channel_.bucket.Full(nowMs)) channel_.flooding = false;
    if (channel_.bucket.Take(nowMs)) return FloodVerdict::Pass;
    if (channel_.flooding) return FloodVerdict::Drop;
    channel_.flooding = true;
    return FloodVerdict::ChannelNotice;
}

}  // namespace mx
