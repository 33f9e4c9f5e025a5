#pragma once
// A caller's terminal for measurements: a program on a pseudo-terminal (the tests' PtyNode)
// whose output is read here the moment it arrives, with no polling interval, and rendered on
// a terminal emulator so that what the caller saw can be checked afterwards.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/pty_node.h"
#include "support/vterm_screen.h"

namespace mx::bench {

using SteadyClock = std::chrono::steady_clock;

class CallerTerminal {
public:
    explicit CallerTerminal(test::PtyNode::Options options);

    void Type(std::string_view bytes) { node_->Type(bytes); }
    /// Takes in output until `text` appears in it at or after position `from` of output();
    /// the moment the read that completed it returned, or empty when the time is up or the
    /// program closed its terminal.
    std::optional<SteadyClock::time_point> WaitForOutput(std::string_view text, size_t from,
                                                         std::chrono::milliseconds timeout);
    /// Takes in output until none has come for `quiet`, for at most `limit`.
    void Settle(std::chrono::milliseconds quiet, std::chrono::milliseconds limit);
    /// Takes in whatever is there now.
    void Drain();
    /// Types /q and waits for the program to end; false when it did not end in time.
    bool Quit(std::chrono::milliseconds timeout);

    const std::string& Output() const { return output_; }
    const test::VtermScreen& Screen() const { return *screen_; }
    int Pid() const { return node_->Pid(); }
    bool Running() { return node_->Running(); }

private:
    // Reads what is there within `waitMs`; false when the terminal is closed.
    bool readOnce(int waitMs);
    // Shows on the emulator what has come since it was last fed.
    void render();

    std::unique_ptr<test::PtyNode> node_;
    std::unique_ptr<test::VtermScreen> screen_;
    std::string output_;
    size_t rendered_ = 0;
    bool closed_ = false;
};

/// Drains every terminal once, so that nodes that write to each other never block on a full
/// terminal.
void DrainAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals);

}  // namespace mx::bench
