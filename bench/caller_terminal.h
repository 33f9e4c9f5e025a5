#pragma once
// A caller's terminal for measurements: a program on a pseudo-terminal (the tests' PtyNode),
// or a program that takes its caller on a telnet connection (MXPORT=socket:N), with the
// caller's telnet client here.  Output is read the moment it arrives (an Inbox) and rendered
// on a terminal emulator afterwards, so that what the caller saw can be checked.
//
//   auto pty = std::make_unique<CallerTerminal>(options);                 // on the terminal
//   auto tcp = CallerTerminal::OverTelnet(options, 3);                    // socket:3
//   tcp->Type("hello\r");
//   tcp->WaitForOutput("hello", 0, 2s);
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "inbox.h"
#include "support/pty_node.h"
#include "support/telnet_client.h"
#include "support/vterm_screen.h"

namespace mx::bench {

class CallerTerminal : public Inbox {
public:
    /// The program's own terminal is the caller's.
    explicit CallerTerminal(test::PtyNode::Options options);
    /// The program gets the board's end of a loopback TCP connection as descriptor `handle`;
    /// the caller's end stays here and answers telnet as a usual client does.  The program
    /// still runs on a pseudo-terminal of its own, which is drained but is not the caller's.
    static std::unique_ptr<CallerTerminal> OverTelnet(test::PtyNode::Options options, int handle);
    ~CallerTerminal() override;

    /// Bytes as the caller's keyboard sends them ("\r" for Enter).
    void Type(std::string_view bytes);
    /// Inbox::WaitFor, under the name the benchmarks know.
    std::optional<SteadyClock::time_point> WaitForOutput(std::string_view text, size_t from,
                                                         std::chrono::milliseconds timeout) {
        return WaitFor(text, from, timeout);
    }
    /// Waits for `prompt` (the chat's prompt); a list longer than the caller's screen waits
    /// at the More prompt first, which the caller stops.  False when it did not come in time.
    bool ReachPrompt(std::string_view prompt, std::chrono::milliseconds timeout);
    /// Types /q and waits for the program to end; false when it did not end in time.
    bool Quit(std::chrono::milliseconds timeout);

    /// What the caller received (telnet commands removed).
    const std::string& Output() const { return Received(); }
    const test::VtermScreen& Screen() const { return *screen_; }
    int Pid() const { return node_->Pid(); }
    bool Running() { return node_->Running(); }
    bool OnTelnet() const { return telnet_ != nullptr; }

protected:
    void take(const char* bytes, size_t count) override;
    // Shows on the emulator what has come since it was last fed, sends its answers, and
    // empties the program's own terminal when the caller is on telnet.
    void settled() override;

private:
    CallerTerminal() = default;

    std::unique_ptr<test::PtyNode> node_;
    std::unique_ptr<test::VtermScreen> screen_;
    std::unique_ptr<test::TelnetClient> telnet_;  // null on a pseudo-terminal
    size_t rendered_ = 0;
};

/// Drains every terminal once, so that nodes that write to each other never block on a full
/// terminal.
void DrainAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals);
/// Types /q on every terminal, then waits for all the programs to end together (a node
/// hangs its caller up for a second as it leaves); false when one did not end in time.
bool QuitAll(const std::vector<CallerTerminal*>& terminals, std::chrono::milliseconds timeout);
bool QuitAll(const std::vector<std::unique_ptr<CallerTerminal>>& terminals,
             std::chrono::milliseconds timeout);
/// The terminals as inboxes, for WaitForAll and SettleAll.
std::vector<Inbox*> Inboxes(const std::vector<std::unique_ptr<CallerTerminal>>& terminals);

}  // namespace mx::bench
