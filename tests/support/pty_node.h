#pragma once
// A program run on a pseudo-terminal, as a caller's terminal would see it: what the program
// writes goes into a VtermScreen, what the test types goes to the program's input.
//
//   PtyNode node({.program = binary, .args = {"LOCAL"}, .cwd = nodeDir, .env = {{"MXHOME",
//   home}}}); ASSERT_TRUE(node.WaitForText("Welcome", 5s)); node.Type("hello\r"); EXPECT_EQ(0,
//   node.WaitExit(5s));
//
// The destructor ends a program that is still running (SIGTERM, then SIGKILL).
#include <chrono>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "support/vterm_screen.h"

namespace mx::test {

class PtyNode {
public:
    struct Options {
        std::string program;
        std::vector<std::string> args;
        std::string cwd;                         // empty: the test's own
        std::map<std::string, std::string> env;  // set on top of the test's environment
        int rows = 25;
        int cols = 80;
        /// The caller's terminal: a BBS terminal showing CP437, or a UTF-8 one.
        Charset charset = Charset::Cp437;
        /// Where the program's standard error goes; empty: the terminal, as the rest.
        std::string stderrFile;
        /// Descriptors the program inherits: child descriptor number -> the test's descriptor
        /// (a socket passed as the caller's connection, for example).  The terminals of
        /// other PtyNodes are never inherited.
        std::map<int, int> inheritFds;
    };

    explicit PtyNode(Options options);
    ~PtyNode();
    PtyNode(const PtyNode&) = delete;
    PtyNode& operator=(const PtyNode&) = delete;

    /// Bytes as the caller's keyboard sends them ("\r" for Enter).
    void Type(std::string_view bytes);
    /// Types one byte at a time, pumping the output in between, as a person types.
    void TypeSlowly(std::string_view bytes,
                    std::chrono::milliseconds gap = std::chrono::milliseconds(2));

    /// Takes in whatever the program has written within `wait`.
    void Pump(std::chrono::milliseconds wait = std::chrono::milliseconds(0));
    /// Pumps until the condition holds on the screen or the time is up; its last value.
    bool WaitFor(const std::function<bool(const VtermScreen&)>& condition,
                 std::chrono::milliseconds timeout);
    bool WaitForText(std::string_view text, std::chrono::milliseconds timeout);

    /// The exit code once the program has ended within the time; empty if it still runs
    /// (a program killed by a signal gives 128 + the signal).
    std::optional<int> WaitExit(std::chrono::milliseconds timeout);
    bool Running();

    /// The caller hangs up: the terminal's master side is closed, so the program's terminal
    /// is hung up (SIGHUP, then end of file and EIO).  Nothing is read afterwards.
    void HangUp();
    /// The master side of the terminal, for a test that polls many nodes at once; -1 after
    /// HangUp.
    int MasterFd() const { return master_; }

    const VtermScreen& Screen() const { return screen_; }
    /// Everything the program has written, raw, for failure messages.
    const std::string& Output() const { return output_; }
    int Pid() const { return pid_; }

private:
    void feed(std::string_view bytes);
    void reap(bool block);

    VtermScreen screen_;
    std::string output_;
    int master_ = -1;
    int pid_ = -1;
    std::optional<int> exitCode_;
};

}  // namespace mx::test
