#pragma once
// The local keyboard read from a terminal (in raw mode, set by whoever owns the terminal):
// bytes are read without waiting and decoded into PC keys.  A lone ESC becomes the Escape
// key once nothing has followed it for a moment.  End of file or a read error (the terminal
// went away) ends the keyboard: no more keys, nothing to poll.
#include <chrono>
#include <deque>
#include <string>

#include "platform/keyboard.h"
#include "platform/keyboard_decoder.h"

namespace mx {

class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(int fd) : fd_(fd) {}

    std::string ReadKey() override;
    int PollFd() const override { return closed_ ? -1 : fd_; }

    /// Reads and decodes what the terminal has sent so far.
    void Pull();
    /// Milliseconds until a pending ESC counts as the Escape key; -1 when nothing pends.
    int MsUntilExpire() const;

private:
    void queue(std::string key);

    static constexpr std::chrono::milliseconds kEscapeWait{40};
    int fd_;
    bool closed_ = false;
    KeyboardDecoder decoder_;
    std::deque<std::string> keys_;
    std::chrono::steady_clock::time_point lastByte_{};
};

}  // namespace mx
