#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace mx {

// A keyboard buffer's worth; keys typed beyond it while nobody reads are lost.
constexpr size_t kKeyLimit = 256;

void TerminalKeyboard::queue(std::string key) {
    if (keys_.size() >= kKeyLimit) return;
    keys_.push_back(std::move(key));
}

void TerminalKeyboard::Pull() {
    if (closed_ || fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        uint8_t buffer[256];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            lastByte_ = std::chrono::steady_clock::now();
            for (ssize_t i = 0; i < n; ++i)
                if (auto key = decoder_.Feed(buffer[i])) queue(std::move(*key));
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            closed_ = true;
        }
    }
    if (keys_.empty() && decoder_.Pending() && MsUntilExpire() == 0) {
        if (auto key = decoder_.Expire()) queue(std::move(*key));
    }
}

std::string TerminalKeyboard::ReadKey() {
    if (keys_.empty()) Pull();
    if (keys_.empty()) return {};
    std::string key = std::move(keys_.front());
    keys_.pop_front();
    return key;
}

int TerminalKeyboard::MsUntilExpire() const {
    if (!decoder_.Pending()) return -1;
    auto left = kEscapeWait - (std::chrono::steady_clock::now() - lastByte_);
    long long ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
    return ms <= 0 ? 0 : static_cast<int>(ms);
}

}  // namespace mx
