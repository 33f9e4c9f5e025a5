// Telnet callers who do not behave: one whose client stops reading is out within the output
// time-out and its node is freed; one who pastes a megabyte has every line of it sent.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "e2e/screen_checks.h"
#include "files/message_ring.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "support/telnet_caller.h"
#include "util/strings.h"

namespace mx {
namespace {

// These tests flood on purpose, to fill a connection or to prove the input path at speed:
// their nodes run without the sending rule (MXLINERATE=off), which would pace them to two
// lines a second.  The node processes take the variable from the test's environment.
struct WithoutSendingRule {
    WithoutSendingRule() { ::setenv("MXLINERATE", "off", 1); }
    ~WithoutSendingRule() { ::unsetenv("MXLINERATE"); }
};

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::ExitCode;
using test::ReachesPrompt;
using test::Shows;
using test::TelnetCaller;
using Clock = std::chrono::steady_clock;

constexpr int kTelnetHandle = 7;

std::unique_ptr<test::PtyNode> startOverTelnet(const BoardInstallation& board, int node,
                                               TelnetCaller& caller) {
    auto options = board.NodeOptions(node);
    options.env["MXPORT"] = "socket:" + std::to_string(kTelnetHandle);
    options.inheritFds[kTelnetHandle] = caller.serverFd();
    auto started = board.Start(options);
    caller.CloseServerSide();
    return started;
}

// Ann's terminal takes no more output, while she goes on typing (so the keyboard time-out
// never comes) and Bob talks a lot: the output time-out ends her visit as carrier loss.
TEST(ConnectionEndToEnd, ACallerWhoStopsReadingIsOutWithinTheOutputTimeOutAndTheNodeFreed) {
    MX_REQUIRE_VTERM();
    const WithoutSendingRule unpaced;
    constexpr int kTimeOut = 4;  // the chat's keyboard time-out, and so the output time-out
    BoardInstallation board({.complexTimeOut = kTimeOut});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));

    const auto start = Clock::now();
    auto lastKey = start;
    int line = 0;
    while (board.Node(1).Active != 0 && Clock::now() - start < 60s) {
        if (Clock::now() - lastKey >= 500ms) {
            ann->Type("x");  // never Pump()ed: Ann's terminal fills up
            lastKey = Clock::now();
        }
        for (int i = 0; i < 3; ++i)
            bob->Type("a long line that Ann's terminal has to take, number " + Dec(line++) + "\r");
        bob->Pump(20ms);
    }
    const auto freed = Clock::now() - start;
    EXPECT_EQ(0, board.Node(1).Active) << "still active after " << line << " lines";
    // The time-out counts from the last output Ann took, once her terminal was full.
    EXPECT_GE(freed, std::chrono::seconds(kTimeOut));
    EXPECT_LT(freed, std::chrono::seconds(kTimeOut + 30));
    EXPECT_TRUE(Shows(*bob, "* Ann has lost the connection."));
    const std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("Way out: carrier lost: the caller took no output for " +
                                          Dec(kTimeOut) + " seconds"))
        << log;
    EXPECT_EQ(0, ExitCode(*ann));
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob));
}

// While Ann's output waits, her node still does what it must: the sysop's DROP ends her
// visit at once, long before the output time-out.
TEST(ConnectionEndToEnd, WhileOutputWaitsADropIsStillCarriedOut) {
    MX_REQUIRE_VTERM();
    const WithoutSendingRule unpaced;
    BoardInstallation board({.complexTimeOut = 120, .sysops = {"SAM SYSOP"}});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("SAM SYSOP", "Sam", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "SAM SYSOP");
    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto sam = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*sam));
    ASSERT_TRUE(Shows(*ann, "* Sam has entered the chat."));

    // Ann's terminal is never read again; Sam talks until it must be full.
    for (int line = 0; line < 1500; ++line) {  // some 110 KB, more than a terminal holds
        sam->Type("a long line that Ann's terminal cannot take any more, number " + Dec(line) +
                  "\r");
        if (line % 3 == 0) sam->Pump(10ms);
    }
    ASSERT_TRUE(sam->WaitFor(test::AtPrompt, 20s));
    EXPECT_EQ(1, board.Node(1).Active);
    const auto dropped = Clock::now();
    sam->Type("/drop 1\r");
    EXPECT_TRUE(Shows(*sam, "Ann has been disconnected from the chat."));
    EXPECT_EQ(0, ExitCode(*ann, 20s));
    EXPECT_LT(Clock::now() - dropped, 15s);
    EXPECT_EQ(0, board.Node(1).Active);
    const std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("Way out: dropped by the sysop on node 2 (Sam)")) << log;
    sam->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*sam));
}

// A telnet client that stops reading and typing (small socket buffers, another node talking)
// no longer holds its node in a write: the node is freed within the time-out.
TEST(ConnectionEndToEnd, ATelnetClientThatStopsReadingNeverHoldsItsNode) {
    MX_REQUIRE_VTERM();
    const WithoutSendingRule unpaced;
    constexpr int kTimeOut = 4;
    BoardInstallation board({.complexTimeOut = kTimeOut});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("TERRY TELNET", "Terry", 'M');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "TERRY TELNET");
    board.AddCaller(2, "BOB JONES");
    TelnetCaller terry;
    terry.ShrinkBuffers();
    auto node = startOverTelnet(board, 1, terry);
    ASSERT_TRUE(ReachesPrompt(terry));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(terry, "* Bob has entered the chat."));

    const auto start = Clock::now();
    int line = 0;
    while (node->Running() && Clock::now() - start < 60s) {
        for (int i = 0; i < 3; ++i)
            bob->Type("a long line that Terry's client has to take, number " + Dec(line++) + "\r");
        bob->Pump(20ms);
    }
    EXPECT_LT(Clock::now() - start, std::chrono::seconds(kTimeOut + 10));
    EXPECT_EQ(0, ExitCode(*node, 1ms));
    EXPECT_EQ(0, board.Node(1).Active);
    // The keyboard time-out and the output time-out are as long: either may end it.
    const std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_TRUE(log.find("Way out: carrier lost: the caller took no output") != std::string::npos ||
                log.find("Way out: keyboard time-out") != std::string::npos)
        << log;
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob));
}

// The pasted lines as the ring holds them: each line's number, in the order sent.
std::vector<int> pastedInRing(const BoardInstallation& board) {
    const std::string ring = test::ReadFile(board.RamDir() + "/MURMURIX.MSG");
    std::vector<int> numbers;
    for (size_t at = 128; at + 128 <= ring.size(); at += 128) {
        MessageBytes b{};
        std::copy_n(ring.begin() + static_cast<std::ptrdiff_t>(at), 128, b.begin());
        const MessageRecord m = DecodeMessage(b);
        const std::string text = Trim(m.Text);
        if (m.SenderNode == 1 && text.rfind("pasted ", 0) == 0)
            numbers.push_back(std::stoi(text.substr(7, 6)));
    }
    return numbers;
}

TEST(ConnectionEndToEnd, AMegabytePastedOverTelnetIsSentWhole) {
    MX_REQUIRE_VTERM();
    const WithoutSendingRule unpaced;
    constexpr int kLines = 17500;  // of 60 bytes: a megabyte
    BoardInstallation board({.maxMsg = 20000});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("TERRY TELNET", "Terry", 'M');
    board.AddCaller(1, "TERRY TELNET");
    TelnetCaller terry;
    auto node = startOverTelnet(board, 1, terry);
    ASSERT_TRUE(ReachesPrompt(terry));

    // Each line as long as a chat line may be, so nothing is wrapped.
    std::string paste;
    for (int i = 0; i < kLines; ++i) {
        std::string line = "pasted " + std::string(6 - Dec(i).size(), '0') + Dec(i) + " ";
        for (char c = 'a'; line.size() < 59; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
            line += c;
        paste += line + "\r";
    }
    ASSERT_GE(paste.size(), 1000000u);
    // Sent as fast as the connection takes it, the caller reading what comes back meanwhile.
    size_t sent = 0;
    const auto end = Clock::now() + 180s;
    while (sent < paste.size() && Clock::now() < end) {
        sent += terry.SendSome(std::string_view(paste).substr(sent));
        terry.Pump(1ms);
    }
    ASSERT_EQ(paste.size(), sent);
    std::vector<int> got;
    while (Clock::now() < end) {
        terry.Pump(50ms);
        got = pastedInRing(board);
        if (!got.empty() && got.back() == kLines - 1) break;
    }
    ASSERT_EQ(static_cast<size_t>(kLines), got.size())
        << "last " << (got.empty() ? -1 : got.back());
    for (int i = 0; i < kLines; ++i) {
        if (got[static_cast<size_t>(i)] != i) {
            ADD_FAILURE() << "line " << got[static_cast<size_t>(i)] << " where " << i << " belongs";
            break;
        }
    }
    terry.Send("/q\r");
    EXPECT_EQ(0, ExitCode(*node, 30s));
}

}  // namespace
}  // namespace mx
