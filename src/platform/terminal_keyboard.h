#pragma once
// The local keyboard read from a terminal (in raw mode, set by whoever owns the terminal):
// bytes are read without waiting and decoded into PC keys (platform/key_stream.h).  A lone ESC
// becomes the Escape key once nothing has followed it for a moment.  End of file or a read
// error (the terminal went away) ends the keyboard: no more keys, nothing to poll.
#include <chrono>
#include <string>

#include "platform/key_stream.h"
#include "platform/keyboard.h"

namespace mx {

class TerminalKeyboard : public Keyboard {
public:
    explicit TerminalKeyboard(int fd) : fd_(fd), keys_(kEscapeWait, kKeyLimit) {}

    std::string ReadKey() override;
    int PollFd() const override { return closed_ ? -1 : fd_; }

    /// Reads and decodes what the terminal has sent so far.
    void Pull();
    /// Milliseconds until a pending ESC counts as the Escape key; -1 when nothing pends.
    int MsUntilExpire() const;

private:
    static constexpr std::chrono::milliseconds kEscapeWait{40};
    // A keyboard buffer's worth; keys typed beyond it while nobody reads are lost.
    static constexpr size_t kKeyLimit = 512;
    int fd_;
    bool closed_ = false;
    KeyStream keys_;
};

}  // namespace mx
