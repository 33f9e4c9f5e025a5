// Two murmurix processes on one installation, each with its caller on a pseudo-terminal; what
// the callers see is read from a terminal emulator's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ReachesPrompt;
using test::RowOf;
using test::Shows;
using test::VtermScreen;

// The board's installation with two registered callers, Ann on node 1 and Bob on node 2; the
// handles in the one colour (no colour by gender) and no word filter.
void setUp(BoardInstallation& board) {
    board.SetConfigLine(8, "OFF");   // CussBuffer
    board.SetConfigLine(16, "OFF");  // GenderColor
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
}

TEST(ChatEndToEnd, ALineTypedOnOneNodeIsShownOnTheOtherAndQuitIsAnnounced) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = 100, .simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);

    auto ann = board.Start(1);
    // Ann's prompt is the last thing on her screen once she is in the chat.
    ASSERT_TRUE(ann->WaitFor(AtPrompt, 10s)) << ann->Output();
    // A door on the board's standard input and output says nothing of it on the first screen.
    EXPECT_FALSE(ann->Screen().Contains("stdio")) << ann->Screen().HistoryText();
    auto bob = board.Start(2);
    ASSERT_TRUE(ann->WaitForText("* Bob has entered the chat.", 10s))
        << ann->Screen().HistoryText();

    ann->Type("hello from node one\r");
    ASSERT_TRUE(bob->WaitForText("Ann> hello from node one", 10s)) << bob->Screen().HistoryText();
    const VtermScreen& seen = bob->Screen();
    int row = RowOf(seen, "Ann> hello from node one");
    ASSERT_GT(row, 0);
    EXPECT_EQ(1, seen.FindInRow(row, "Ann> hello from node one"));  // the line starts at column 1
    EXPECT_EQ(6 + 8, seen.ForegroundAt(row, 1));  // the handle in bright cyan (ANSI colour 6, bold)
    // Bob's prompt comes back under the line, ready for his typing.
    EXPECT_TRUE(bob->WaitFor(AtPrompt, 5s)) << seen.Text();
    EXPECT_FALSE(ann->Screen().Contains("Ann> hello from node one"));  // not echoed as received

    bob->Type("/quit\r");
    EXPECT_TRUE(bob->WaitForText("Thanks for chatting. Goodbye!", 10s))
        << bob->Screen().HistoryText();
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
    EXPECT_TRUE(ann->WaitForText("* Bob has left the chat.", 10s)) << ann->Screen().HistoryText();

    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
    // Both left the node table: nobody is listed as active.
    std::string table = board.Dir().read("RAM/MURMURIX.DTA");
    ASSERT_GE(table.size(), 128u);
    EXPECT_EQ(0, table[1]);
    EXPECT_EQ(0, table[64 + 1]);
}

// SCAN lines up its columns for a handle of the whole 16 characters and a locked room, and a
// title longer than a room holds shows that it was cut.
TEST(ChatEndToEnd, ScanLinesUpItsColumnsAndShowsACutTitle) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = 100, .simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("BART JONES", "Bartholomew_Jone", 'M');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "BART JONES");
    board.AddCaller(2, "BOB JONES");
    auto bart = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*bart));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));

    bart->Type("/join\r");
    ASSERT_TRUE(Shows(*bart, "You enter Bartholomew_Jone's room."));
    bart->Type("/title the longest title a room could ever hold\r");
    ASSERT_TRUE(
        Shows(*bart, "A title holds 28 characters; yours reads \"the longest title a room...\"."));
    bart->Type("/lock\r");
    ASSERT_TRUE(Shows(*bart, "This room is now locked."));
    bob->Type("/join\r");
    ASSERT_TRUE(Shows(*bob, "You enter Bob's room."));
    bob->Type("/title den\r");
    ASSERT_TRUE(Shows(*bob, "The title of your room has been set."));
    bob->Type("/lock\r");
    ASSERT_TRUE(Shows(*bob, "This room is now locked."));

    bob->Type("/scan\r");
    ASSERT_TRUE(Shows(*bob, "Bartholomew_Jone's"));
    ASSERT_TRUE(ReachesPrompt(*bob));
    const VtermScreen& screen = bob->Screen();
    // The rooms in node order: Bartholomew_Jone's, then Bob's.
    const int header = RowOf(screen, "Room "), longRow = RowOf(screen, "Bartholomew_Jone's"),
              shortRow = longRow + 1;
    EXPECT_EQ(1, screen.FindInRow(shortRow, "Bob's")) << screen.Text();
    ASSERT_GT(header, 0);
    ASSERT_GT(longRow, 0);
    ASSERT_GT(shortRow, 0);
    const int title = screen.FindInRow(header, "Title"),
              status = screen.FindInRow(header, "Status");
    EXPECT_EQ(title, screen.FindInRow(longRow, "the longest title a room...")) << screen.Text();
    EXPECT_EQ(title, screen.FindInRow(shortRow, "den")) << screen.Text();
    EXPECT_EQ(status, screen.FindInRow(longRow, "[locked]")) << screen.Text();
    EXPECT_EQ(status, screen.FindInRow(shortRow, "[locked]")) << screen.Text();

    bart->Type("/q\r");
    bob->Type("/q\r");
    EXPECT_EQ(0, bart->WaitExit(10s).value_or(-1));
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
}

}  // namespace
}  // namespace mx
