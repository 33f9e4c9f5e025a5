// Callers on pseudo-terminals in a board's installation: talking and whispering among three
// nodes, a caller who hangs up, and a caller who stops typing.  What each caller sees is read
// from a terminal emulator's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::RowOf;
using test::Shows;
using test::VtermScreen;

// Ann (a woman), Bob and Cid, registered callers on nodes 1 to 3.
void addCallers(BoardInstallation& board) {
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddUser("CID MILLER", "Cid", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    board.AddCaller(3, "CID MILLER");
}

TEST(CallersEndToEnd, RoomLinesReachEveryoneAndAWhisperOnlyItsAddressee) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    addCallers(board);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    auto cid = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*cid));
    ASSERT_TRUE(Shows(*ann, "* Cid has entered the chat."));
    ASSERT_TRUE(Shows(*bob, "* Cid has entered the chat."));

    // A line to the room: both others get it, in the sender's colour (Ann's is a woman's).
    ann->Type("good morning all\r");
    ASSERT_TRUE(Shows(*bob, "Ann> good morning all"));
    ASSERT_TRUE(Shows(*cid, "Ann> good morning all"));
    int row = RowOf(cid->Screen(), "Ann> good morning all");
    ASSERT_GT(row, 0);
    EXPECT_EQ(1, cid->Screen().FindInRow(row, "Ann>"));
    EXPECT_EQ(5 + 8, cid->Screen().ForegroundAt(row, 1));  // bright magenta
    EXPECT_TRUE(cid->WaitFor(AtPrompt, 5s)) << cid->Screen().Text();

    // A whisper: shown to Bob only, confirmed to Ann with the node it went to.
    ann->Type("/bob meet me later\r");
    ASSERT_TRUE(Shows(*ann, "(whisper sent to node 2)"));
    ASSERT_TRUE(Shows(*bob, "Ann whispers> meet me later"));
    // Cid reads the ring in order: once the next room line is there, the whisper was passed.
    bob->Type("sure\r");
    ASSERT_TRUE(Shows(*cid, "Bob> sure"));
    ASSERT_TRUE(Shows(*ann, "Bob> sure"));
    EXPECT_FALSE(cid->Screen().Contains("meet me later")) << cid->Screen().HistoryText();
    EXPECT_FALSE(ann->Screen().Contains("Ann whispers>"));

    // A whisper to nobody is refused on the sender's screen and goes nowhere.
    cid->Type("/zed hello?\r");
    ASSERT_TRUE(Shows(*cid, "There is nobody in the chat by that handle or node number."));

    for (auto* node : {&ann, &bob, &cid}) (*node)->Type("/q\r");
    for (auto* node : {&ann, &bob, &cid}) EXPECT_EQ(0, ExitCode(**node));
    EXPECT_FALSE(bob->Screen().Contains("hello?"));
}

TEST(CallersEndToEnd, ACallerWhoHangsUpIsAnnouncedAndLeavesTheNodeTable) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    addCallers(board);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));
    EXPECT_EQ(1, board.Node(2).Active);

    bob->Type("half a li");  // the line is lost with the connection
    bob->HangUp();
    ASSERT_TRUE(Shows(*ann, "* Bob has lost the connection."));
    EXPECT_EQ(0, ExitCode(*bob));
    EXPECT_EQ(0, board.Node(2).Active);
    EXPECT_EQ(1, board.Node(1).Active);
    EXPECT_FALSE(ann->Screen().Contains("half a li"));

    // Ann's chat goes on: Bob is not there to whisper to any more.
    ASSERT_TRUE(ann->WaitFor(AtPrompt, 5s)) << ann->Screen().Text();
    ann->Type("/bob are you there?\r");
    ASSERT_TRUE(Shows(*ann, "There is nobody in the chat by that handle or node number."));
    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
}

TEST(CallersEndToEnd, AnIdleCallerIsDroppedAfterTheKeyboardTimeOutWhileATypingOneStays) {
    MX_REQUIRE_VTERM();
    constexpr int kTimeOut = 3;  // seconds: warning bell after half of it, drop after all
    BoardInstallation board({.complexTimeOut = kTimeOut});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    addCallers(board);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    // Ann types a letter every half second, which renews her time-out each time.
    auto lastKey = std::chrono::steady_clock::now();
    auto keepTyping = [&] {
        if (std::chrono::steady_clock::now() - lastKey >= 500ms) {
            ann->Type("x");
            lastKey = std::chrono::steady_clock::now();
        }
        ann->Pump();
    };
    ann->Type("x");

    auto bob = board.Start(2);
    const auto bobStarted = std::chrono::steady_clock::now();
    const std::string notice = "...Keyboard Timeout, Dropping Carrier...";
    auto deadline = bobStarted + 15s;
    while (!bob->Screen().Contains(notice) && std::chrono::steady_clock::now() < deadline) {
        keepTyping();
        bob->Pump(20ms);
    }
    ASSERT_TRUE(bob->Screen().Contains(notice)) << bob->Screen().HistoryText();
    const auto droppedAfter = std::chrono::steady_clock::now() - bobStarted;
    EXPECT_GE(droppedAfter, std::chrono::seconds(kTimeOut)) << "dropped before the time-out";
    EXPECT_GE(bob->Screen().Bells(), 1);  // the warning came first
    while (bob->Running() && std::chrono::steady_clock::now() < deadline) {
        keepTyping();
        bob->Pump(20ms);
    }
    EXPECT_EQ(0, ExitCode(*bob, 1ms));
    EXPECT_EQ(0, board.Node(2).Active);

    // Ann, who kept typing, is still in the chat past her own time-out; she heard one beep.
    EXPECT_TRUE(ann->Running());
    EXPECT_EQ(1, board.Node(1).Active);
    EXPECT_EQ(1, ann->Screen().Bells());
    EXPECT_FALSE(ann->Screen().Contains("Keyboard Timeout"));
    ann->Type("\r/q\r");
    EXPECT_TRUE(Shows(*ann, "Thanks for chatting. Goodbye!"));
    EXPECT_EQ(0, ExitCode(*ann));
}

}  // namespace
}  // namespace mx
