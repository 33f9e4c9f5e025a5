// The sysop on a pseudo-terminal, with two callers: DEBUG shows the traffic the sysop would
// not see otherwise, EVAC ends every visit.  The sysop is the caller whose name the
// installation's SYSOPS.LST lists.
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
using test::BoardInstallation;
using test::ExactLines;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using test::VtermScreen;

// Sam the sysop on node 1, Ann on node 2 and Bob on node 3, registered.
class SysopEndToEnd : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(board.Ready()) << board.Problem();
        board.AddUser("SAM SYSOP", "Sam", 'M');
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddUser("BOB JONES", "Bob", 'M');
        board.AddCaller(1, "SAM SYSOP");
        board.AddCaller(2, "ANN SMITH");
        board.AddCaller(3, "BOB JONES");
    }

    // Nodes 1 to `count` started in turn, each at the chat prompt.
    void start(int count) {
        std::unique_ptr<PtyNode>* nodes[] = {&sam, &ann, &bob};
        for (int n = 1; n <= count; ++n) {
            *nodes[n - 1] = board.Start(n);
            ASSERT_TRUE(ReachesPrompt(**nodes[n - 1])) << "node " << n;
        }
    }

    BoardInstallation board{{.sysops = {"SAM SYSOP"}}};
    std::unique_ptr<PtyNode> sam, ann, bob;
};

TEST_F(SysopEndToEnd, DebugShowsWhispersOtherRoomsAndOwnLinesAndEvacEndsEveryVisit) {
    ASSERT_NO_FATAL_FAILURE(start(3));
    ASSERT_TRUE(Shows(*sam, "* Bob has entered the chat."));

    // Without DEBUG a whisper between others is not shown to the sysop.
    ann->Type("/bob first secret\r");
    ASSERT_TRUE(Shows(*bob, "Ann whispers> first secret"));

    sam->Type("/debug\r");
    ASSERT_TRUE(sam->WaitFor([](const VtermScreen& s) { return ExactLines(s, "ON") == 1; }, 10s))
        << sam->Screen().HistoryText();

    // With it: whispers between others with their addressee, the sysop's own lines, and
    // lines of a private room behind the room's name.
    ann->Type("/bob second secret\r");
    ASSERT_TRUE(Shows(*sam, "Ann> (to Bob) second secret"));
    sam->Type("testing the line\r");
    ASSERT_TRUE(Shows(*sam, "Sam> testing the line"));
    bob->Type("/join\r");
    ASSERT_TRUE(Shows(*bob, "You enter Bob's room."));
    bob->Type("alone in here\r");
    ASSERT_TRUE(Shows(*sam, "[Bob's room] Bob> alone in here"));
    EXPECT_FALSE(sam->Screen().Contains("first secret")) << sam->Screen().HistoryText();
    // Ann, in MAIN, gets neither the whisper's copy nor the other room's line.
    ann->Type("back in main\r");
    ASSERT_TRUE(Shows(*sam, "Ann> back in main"));
    EXPECT_FALSE(ann->Screen().Contains("alone in here"));
    EXPECT_FALSE(ann->Screen().Contains("(to Bob)"));

    sam->Type("/evac\r");
    for (auto* node : {&sam, &ann, &bob}) {
        EXPECT_TRUE(Shows(**node, "EMERGENCY EVACUATION"));
        EXPECT_EQ(0, ExitCode(**node));
    }
    for (int n = 1; n <= 3; ++n) EXPECT_EQ(0, board.Node(n).Active) << "node " << n;
    EXPECT_FALSE(ann->Screen().Contains("Thanks for chatting"));  // not the QUIT way out
}

// Every node command of the sysop answers on the sysop's screen: done, nobody there, or no
// such node; DEBUG says what the sysop sees; RECORD where the recording goes; a word that is
// no command points to the command list.
TEST_F(SysopEndToEnd, EveryCommandSaysWhatItDidOrWhyNot) {
    ASSERT_NO_FATAL_FAILURE(start(2));
    ASSERT_TRUE(Shows(*sam, "* Ann has entered the chat."));

    const std::string recording = board.Dir().file("NODE1/MURMURIX.REC");
    struct Case {
        const char* line;
        std::string answer;
    };
    const Case cases[] = {
        {"/hail 7", "No such node: the nodes of this board are 1 to 4."},
        {"/hail 3", "Node 3 is empty: nobody is there."},
        {"/hail 2", "Node 2 (Ann) hailed; its chat answers with AWAKE RESPONSE."},
        {"/clear 3", "Node 3 is empty: nobody is there."},
        {"/drop 3", "Node 3 is empty: nobody is there."},
        {"/zap 0", "No such node: the nodes of this board are 1 to 4."},
        {"/debug", "You see all traffic now: every room, every whisper, your own lines."},
        {"/debug", "You see your own room's talk only, as every caller does."},
        {"/record", "Recording to " + recording},
        {"/record", "The recording is in " + recording},
        {"/zed hello", "/? lists the commands."},
        {"/hide 2", "Node 2 (Ann) hidden: out of the chat's lists."},
        // Hidden, Ann's process still runs: ZAP reaches it.
        {"/zap 2", "Node 2 zapped: its caller is sent out of the chat."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const int before = ExactLines(sam->Screen(), c.answer);
        sam->Type(std::string(c.line) + "\r");
        EXPECT_TRUE(sam->WaitFor(
            [&](const VtermScreen& s) { return ExactLines(s, c.answer) == before + 1; }, 10s))
            << sam->Screen().HistoryText();
        EXPECT_TRUE(ReachesPrompt(*sam));
    }
    EXPECT_EQ(0, ExitCode(*ann));
    sam->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*sam));
}

// The callers a sysop removes read why before the chat or the call ends: ZAP, then DROP; and
// CLEAR of a node whose door still runs is refused, naming DROP and ZAP.
TEST_F(SysopEndToEnd, RemovedCallersAreToldWhyAndARunningNodeIsNotCleared) {
    ASSERT_NO_FATAL_FAILURE(start(3));

    sam->Type("/clear 2\r");
    ASSERT_TRUE(Shows(*sam, "Node 2 (Ann) is in use")) << sam->Screen().HistoryText();
    EXPECT_TRUE(sam->Screen().Contains(
        "Node 2 (Ann) is in use: /DROP hangs up, /ZAP sends the caller out."));
    EXPECT_EQ(1, board.Node(2).Active);

    sam->Type("/zap 2\r");
    ASSERT_TRUE(Shows(*ann, "The sysop has taken you out of the chat."));
    EXPECT_EQ(0, ExitCode(*ann));
    sam->Type("/drop 3\r");
    ASSERT_TRUE(Shows(*bob, "The sysop has ended your call. Goodbye!"));
    EXPECT_EQ(0, ExitCode(*bob));
    sam->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*sam));
}

}  // namespace
}  // namespace mx
