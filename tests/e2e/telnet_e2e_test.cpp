// A caller over a real telnet connection (MXPORT=socket:N): a loopback TCP connection whose
// board side the node inherits as descriptor N, the caller's client on the other side.  The
// client's Enter is CR NUL and its input carries telnet commands; what it receives, without
// the negotiation, is shown on a terminal emulator.  The other caller sits on a
// pseudo-terminal.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "support/telnet_caller.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ExactLines;
using test::ExitCode;
using test::ReachesPrompt;
using test::RowOf;
using test::Shows;
using test::TelnetCaller;
using test::VtermScreen;

constexpr uint8_t kWill = 251, kDont = 254, kIac = 255;
constexpr uint8_t kEcho = 1, kSuppressGoAhead = 3, kLineMode = 34;

std::string bytes(std::initializer_list<uint8_t> list) {
    return std::string(list.begin(), list.end());
}

// The answers of the registration and the configuration menu that follow the gender, until
// the chat prompt: no tutorial, the menu left as it is, any More prompt continued.
bool answerUntilPrompt(TelnetCaller& caller, std::chrono::milliseconds timeout) {
    auto deadline = std::chrono::steady_clock::now() + timeout;
    std::string answered;
    while (std::chrono::steady_clock::now() < deadline) {
        caller.Pump(20ms);
        const VtermScreen& s = caller.Screen();
        if (AtPrompt(s)) return true;
        const std::string row = s.Row(s.CursorRow());
        if (row == answered) continue;
        if (row.find("tutorial") != std::string::npos)
            caller.Send("n");
        else if (row.find("Your choice:") != std::string::npos)
            caller.Send("q");
        else if (row.find("- More -") != std::string::npos)
            caller.Send("c");
        else
            continue;
        answered = row;
    }
    return false;
}

TEST(TelnetEndToEnd, ANewCallerOverTelnetRegistersAndChatsWithCrNulAndTelnetCommandsInTheInput) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "TERRY TELNET");
    board.AddCaller(2, "BOB JONES");

    TelnetCaller terry;
    constexpr int kHandle = 7;
    auto options = board.NodeOptions(1);
    options.env["MXPORT"] = "socket:" + std::to_string(kHandle);
    options.inheritFds[kHandle] = terry.serverFd();
    auto node = board.Start(options);
    terry.CloseServerSide();

    // The server offers to echo and to suppress go-ahead.
    ASSERT_TRUE(Shows(terry, "Would you like to choose another handle?"));
    EXPECT_TRUE(terry.Received(kWill, kEcho));
    EXPECT_TRUE(terry.Received(kWill, kSuppressGoAhead));

    // Enter as CR NUL: the NUL is no key, so the gender question is asked once only.
    terry.Send("y");
    ASSERT_TRUE(Shows(terry, "Your new handle:"));
    terry.Send("Terry\r" + bytes({0}));
    ASSERT_TRUE(Shows(terry, "Done: that is your handle now."));
    ASSERT_TRUE(Shows(terry, "Are you [M]ale or [F]emale?"));
    terry.Send("m");
    ASSERT_TRUE(Shows(terry, "Male."));
    EXPECT_EQ(1, terry.Screen().CountLines("Are you [M]ale or [F]emale?"))
        << terry.Screen().HistoryText();
    ASSERT_TRUE(answerUntilPrompt(terry, 10s)) << terry.Screen().HistoryText();

    // The first screen names the connection as the caller knows it, not the door's socket.
    EXPECT_EQ(1, ExactLines(terry.Screen(), "telnet")) << terry.Screen().HistoryText();
    EXPECT_FALSE(terry.Screen().Contains("socket"));

    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(terry, "* Bob has entered the chat."));

    // A line-mode offer in the middle of a line is refused and leaves the line whole.
    terry.Send("hel" + bytes({kIac, kWill, kLineMode}) + "lo over telnet\r" + bytes({0}));
    ASSERT_TRUE(Shows(*bob, "Terry> hello over telnet"));
    EXPECT_TRUE(Shows(terry, "> hello over telnet"));  // echoed by the server
    EXPECT_TRUE(terry.Received(kDont, kLineMode));

    bob->Type("hi there terry\r");
    ASSERT_TRUE(Shows(terry, "Bob> hi there terry"));
    int row = RowOf(terry.Screen(), "Bob> hi there terry");
    ASSERT_GT(row, 0);
    EXPECT_EQ(1, terry.Screen().FindInRow(row, "Bob>"));
    EXPECT_EQ(6 + 8, terry.Screen().ForegroundAt(row, 1));  // colours come through
    EXPECT_TRUE(terry.WaitFor(AtPrompt, 5s)) << terry.Screen().Text();

    terry.Send("/q\r" + bytes({0}));
    ASSERT_TRUE(Shows(terry, "Thanks for chatting. Goodbye!"));
    EXPECT_EQ(0, ExitCode(*node));
    EXPECT_TRUE(terry.WaitClosed(5s));  // the node's end closes its copy of the connection
    ASSERT_TRUE(Shows(*bob, "* Terry has left the chat."));
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob));
}

}  // namespace
}  // namespace mx
