/*
 * Turns the bytes a terminal descriptor holds right now into queued keys, and goes back to the
 * descriptor only when that queue is empty.
 */
#include "platform/terminal_keyboard.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace mx {

void TerminalKeyboard::Pull() {
    if (closed_ || fd_ < 0) return;
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) > 0) {
        uint8_t buffer[256];
        ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            const auto now = KeyStream::Clock::now();
            for (ssize_t i = 0; i < n; ++i) keys_.Feed(buffer[i], now);
        } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
            // A read of 0 is end of file; from here on PollFd gives -1 and Pull returns at once.
            closed_ = true;
        }
    }
    if (keys_.Empty()) keys_.Expire(KeyStream::Clock::now());
}

std::string TerminalKeyboard::ReadKey() {
    if (keys_.Empty()) Pull();
    return keys_.TakeKey();
}

int TerminalKeyboard::MsUntilExpire() const { return keys_.MsUntilExpire(KeyStream::Clock::now()); }

}  // namespace mx
