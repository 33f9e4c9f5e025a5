#include "platform/key_stream.h"

namespace mx {

void KeyStream::queue(const std::string& keys) {
    // Whole keys only: an extended key is never cut in half by the limit.
    for (size_t at = 0; at < keys.size();) {
        const size_t length = FirstKeyLength(std::string_view(keys).substr(at));
        if (queue_.size() + length > limit_) return;
        queue_.insert(queue_.end(), keys.begin() + static_cast<std::ptrdiff_t>(at),
                      keys.begin() + static_cast<std::ptrdiff_t>(at + length));
        at += length;
    }
}

void KeyStream::Feed(uint8_t byte, Clock::time_point now) {
    // A sequence left waiting longer than the wait ends before this byte is taken: the byte
    // belongs to no sequence begun before the pause.
    Expire(now);
    lastByte_ = now;
    std::optional<uint8_t> b = folding_.Feed(byte);
    if (!b) return;
    queue(decoder_.Feed(*b));
}

void KeyStream::Expire(Clock::time_point now) {
    if (decoder_.Pending() && now - lastByte_ >= escapeWait_) queue(decoder_.Expire());
}

void KeyStream::ExpireNow() {
    if (decoder_.Pending()) queue(decoder_.Expire());
}

int KeyStream::MsUntilExpire(Clock::time_point now) const {
    if (!decoder_.Pending()) return -1;
    auto left = escapeWait_ - (now - lastByte_);
    long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

std::string KeyStream::TakeKey() {
    if (queue_.empty()) return {};
    const size_t length = queue_.front() == 0 && queue_.size() >= 2 ? 2 : 1;
    std::string key(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(length));
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(length));
    return key;
}

void KeyStream::Clear() {
    queue_.clear();
    decoder_.Reset();
}

}  // namespace mx
