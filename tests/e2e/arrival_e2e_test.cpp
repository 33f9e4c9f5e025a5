// Arriving in a conversation, with the real binary on several nodes: the recent lines of
// MAIN on entering the chat and of a room on joining it, with their ages, and nothing a
// caller would not have been shown; and a new caller who chooses to be called "they",
// spoken of with their and them in every view of the actions.  What the callers see is read
// from a terminal emulator's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/screen_checks.h"
#include "files/codec.h"
#include "files/message_ring.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ExactLines;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::RowOf;
using test::Shows;
using test::VtermScreen;

constexpr std::string_view kHeading = "--- Recently said here ---";
constexpr std::string_view kLive = "--- Now live ---";
constexpr int kRingRecords = 100;

// Ann, Bob and Cid on nodes 1 to 3, Dan on node 4.
void addCallers(BoardInstallation& board) {
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddUser("CID MILLER", "Cid", 'M');
    board.AddUser("DAN GREEN", "Dan", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    board.AddCaller(3, "CID MILLER");
    board.AddCaller(4, "DAN GREEN");
}

// A ring as nodes left it before these started: a line of an older node (no time of
// sending), one Bob sent three minutes ago and a line of the whole width from a caller with
// a handle of the whole width, all in MAIN.
void ringWithOldLines(const BoardInstallation& board) {
    auto line = [](int node, std::string_view handle, std::string_view text, uint32_t sentAt) {
        MessageRecord m;
        m.Text = PadTo(text, 80);
        m.SenderNode = static_cast<int16_t>(node);
        m.SenderHandle = PadTo(handle, 16);
        m.SenderGender = 'M';
        m.SentAt = sentAt;
        const MessageBytes b = Encode(m);
        return std::string(b.begin(), b.end());
    };
    std::string ring(static_cast<size_t>(kRingRecords) * 128, '\0');
    std::array<uint8_t, 4> head{};
    putI32(head, 0, 5);  // records 2 to 4 are written
    ring.replace(0, 4, std::string(head.begin(), head.end()));
    ring.replace(128, 128, line(3, "Old", "said before the update", 0));
    ring.replace(
        256, 128,
        line(2, "Bob", "three minutes ago", static_cast<uint32_t>(std::time(nullptr) - 185)));
    ring.replace(384, 128,
                 line(4, "Bartholomew_Jone",
                      "every word of this line counts so that it fills all the sixty-eight.",
                      static_cast<uint32_t>(std::time(nullptr) - 125)));
    board.Dir().write("RAM/MURMURIX.MSG", ring);
}

// The lines of the last block of recent lines on a caller's screen, heading and mark
// included; empty when there is none.
std::vector<std::string> lastRecentBlock(const VtermScreen& screen) {
    std::vector<std::string> last, block;
    bool in = false;
    for (const std::string& line : screen.History()) {
        if (line == kHeading) {
            in = true;
            block.clear();
        }
        if (!in) continue;
        block.push_back(line);
        if (line == kLive) {
            in = false;
            last = block;
        }
    }
    return last;
}

TEST(ArrivalEndToEnd, EnteringMainShowsItsRecentLinesWithTheirAges) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = kRingRecords});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    addCallers(board);
    ringWithOldLines(board);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    auto cid = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*cid));
    ASSERT_TRUE(Shows(*ann, "* Cid has entered the chat."));

    // Cid talks in his own room; Bob and Ann in MAIN, where Ann also whispers and pages.
    cid->Type("/join\r");
    ASSERT_TRUE(Shows(*cid, "You enter Cid's room."));
    cid->Type("only in cid's room\r");
    ASSERT_TRUE(Shows(*cid, "only in cid's room"));
    bob->Type("morning all\r");
    ASSERT_TRUE(Shows(*ann, "Bob> morning all"));
    ann->Type("/bob a secret for bob\r");
    ASSERT_TRUE(Shows(*bob, "Ann whispers> a secret for bob"));
    ann->Type("/page bob are you awake\r");
    ASSERT_TRUE(Shows(*bob, "are you awake"));
    ann->Type("hello from ann\r");
    ASSERT_TRUE(Shows(*bob, "Ann> hello from ann"));

    auto dan = board.Start(4);
    ASSERT_TRUE(ReachesPrompt(*dan));
    EXPECT_EQ((std::vector<std::string>{
                  std::string(kHeading),
                  "Old> said before the update",  // no time: no age
                  "(3m ago) Bob> three minutes ago",
                  // The age counts in the width: the words go on under the words.
                  "(2m ago) Bartholomew_Jone> every word of this line counts so that it fills all",
                  "         the sixty-eight.",
                  "(<1m ago) Bob> morning all",
                  "(<1m ago) Ann> hello from ann",
                  std::string(kLive),
              }),
              lastRecentBlock(dan->Screen()))
        << dan->Screen().HistoryText();
    for (std::string_view never : {"only in cid's room", "a secret for bob", "are you awake"})
        EXPECT_FALSE(dan->Screen().Contains(never)) << never;
    // Nothing runs into the last column of the 80, where a terminal wraps.
    for (const std::string& line : lastRecentBlock(dan->Screen()))
        EXPECT_LT(line.size(), 80u) << line;
    // Apart from the live lines, in a colour every terminal draws on black: cyan (not the
    // dark grey of bold black, which some draw invisible).
    const int row = RowOf(dan->Screen(), "Ann> hello from ann");
    ASSERT_GT(row, 0);
    EXPECT_EQ(6, dan->Screen().ForegroundAt(row, 12));

    // The live talk follows the mark, in its own colours.
    bob->Type("glad you came dan\r");
    ASSERT_TRUE(Shows(*dan, "Bob> glad you came dan"));
    const int live = RowOf(dan->Screen(), "Bob> glad you came dan");
    EXPECT_NE(6, dan->Screen().ForegroundAt(live, 1));
    EXPECT_EQ(1, ExactLines(dan->Screen(), "Bob> glad you came dan"));

    for (auto* node : {&ann, &bob, &cid, &dan}) (*node)->Type("/q\r");
    for (auto* node : {&ann, &bob, &cid, &dan}) EXPECT_EQ(0, ExitCode(**node));
}

TEST(ArrivalEndToEnd, JoiningARoomShowsItsLinesAndNoneOfAnIgnoredCaller) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = kRingRecords});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    addCallers(board);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto cid = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*cid));
    auto dan = board.Start(4);
    ASSERT_TRUE(ReachesPrompt(*dan));
    ASSERT_TRUE(Shows(*ann, "* Dan has entered the chat."));
    EXPECT_FALSE(dan->Screen().Contains(kHeading));  // nothing said yet: no heading

    cid->Type("/join\r");
    ASSERT_TRUE(Shows(*cid, "You enter Cid's room."));
    cid->Type("this is my room\r");
    ASSERT_TRUE(Shows(*cid, "this is my room"));
    dan->Type("/ignore ann\r");
    ASSERT_TRUE(Shows(*ann, "Dan is ignoring you now."));
    ann->Type("ann talks in main\r");
    ann->Type("wave\r");
    // Live, an ignored caller's actions still show; the line before it does not.
    ASSERT_TRUE(Shows(*dan, "Ann waves."));

    // Joining Cid's room: that room's line, nothing of MAIN.
    dan->Type("/join cid\r");
    ASSERT_TRUE(Shows(*dan, "You enter Cid's room."));
    ASSERT_TRUE(dan->WaitFor(AtPrompt, 5s));
    EXPECT_EQ((std::vector<std::string>{std::string(kHeading), "(<1m ago) Cid> this is my room",
                                        std::string(kLive)}),
              lastRecentBlock(dan->Screen()))
        << dan->Screen().HistoryText();

    // Back in MAIN: Ann, whom Dan ignores, said and did everything there; nothing shows.
    cid->Type("/join main\r");
    ASSERT_TRUE(Shows(*cid, "You are now in the MAIN room."));
    cid->Type("cid is back\r");
    ASSERT_TRUE(Shows(*ann, "Cid> cid is back"));
    dan->Type("/join main\r");
    ASSERT_TRUE(Shows(*dan, "You are now in the MAIN room."));
    ASSERT_TRUE(dan->WaitFor(AtPrompt, 5s));
    EXPECT_EQ((std::vector<std::string>{std::string(kHeading), "(<1m ago) Cid> cid is back",
                                        std::string(kLive)}),
              lastRecentBlock(dan->Screen()))
        << dan->Screen().HistoryText();
    EXPECT_FALSE(dan->Screen().Contains("ann talks in main"));

    dan->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*dan));

    // 0 in line 20 of the configuration: no recent lines on entering, nor on joining.
    board.SetConfigLine(20, "0");
    auto again = board.Start(4);
    ASSERT_TRUE(ReachesPrompt(*again));
    again->Type("/join\r");
    ASSERT_TRUE(Shows(*again, "You enter Dan's room."));
    again->Type("/join\r");
    ASSERT_TRUE(Shows(*again, "You are now in the MAIN room."));
    ASSERT_TRUE(again->WaitFor(AtPrompt, 5s));
    EXPECT_FALSE(again->Screen().Contains(kHeading)) << again->Screen().HistoryText();
    EXPECT_FALSE(again->Screen().Contains("cid is back"));

    for (auto* node : {&ann, &cid, &again}) (*node)->Type("/q\r");
    for (auto* node : {&ann, &cid, &again}) EXPECT_EQ(0, ExitCode(**node));
}

TEST(ArrivalEndToEnd, ANewCallerChoosesTheyAndActionsSayTheirAndThem) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = kRingRecords, .simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.SetConfigLine(21, "ON");
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    board.AddCaller(3, "SAM LEE");
    // One action for each pronoun code, with and without a target.
    board.Dir().write("DATA/MURMURIX.LST",
                      "pat       1  `0 pat`s `1l on `his1 head.\r\n"
                      "poke      1  `0 poke`s `1l with `his elbow.\r\n"
                      "ask       1  `0 ask`s `1l to hug `him.\r\n"
                      "thank     1  `0 thank`s `1l and hug`s `him1.\r\n"
                      "shrug     0  `0 shrug`s `his shoulders.\r\n");

    auto sam = board.Start(3);
    ASSERT_TRUE(Shows(*sam, "Would you like to choose another handle?"));
    sam->Type("y");
    ASSERT_TRUE(Shows(*sam, "Your new handle:"));
    sam->TypeSlowly("Sam\r");
    ASSERT_TRUE(Shows(*sam, "Are you [M]ale or [F]emale, or shall we call you [T]hey?"));
    sam->Type("t");
    ASSERT_TRUE(Shows(*sam, "They."));
    ASSERT_TRUE(Shows(*sam, "Would you like to read the tutorial"));
    sam->Type("n");
    ASSERT_TRUE(Shows(*sam, "Gender ............ They/them"));
    sam->Type("q");
    ASSERT_TRUE(Shows(*sam, "Your changes have been saved."));
    ASSERT_TRUE(ReachesPrompt(*sam));
    EXPECT_EQ('X', board.Node(3).Gender);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*sam, "* Bob has entered the chat."));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));

    struct Case {
        PtyNode* actor;
        PtyNode* target;  // nullptr: an action without a target, which Bob and Ann see alike
        const char* typed;
        const char* actorSees;
        const char* targetSees;
        const char* othersSee;
    };
    const Case cases[] = {
        {sam.get(), bob.get(), "pat bob", "You pat Bob on his head.", "Sam pats you on your head.",
         "Sam pats Bob on his head."},
        {bob.get(), sam.get(), "pat sam", "You pat Sam on their head.",
         "Bob pats you on your head.", "Bob pats Sam on their head."},
        {sam.get(), bob.get(), "poke bob", "You poke Bob with your elbow.",
         "Sam pokes you with their elbow.", "Sam pokes Bob with their elbow."},
        {bob.get(), sam.get(), "poke sam", "You poke Sam with your elbow.",
         "Bob pokes you with his elbow.", "Bob pokes Sam with his elbow."},
        {sam.get(), bob.get(), "ask bob", "You ask Bob to hug you.", "Sam asks you to hug them.",
         "Sam asks Bob to hug them."},
        {bob.get(), sam.get(), "thank sam", "You thank Sam and hug them.",
         "Bob thanks you and hugs you.", "Bob thanks Sam and hugs them."},
        {sam.get(), bob.get(), "thank bob", "You thank Bob and hug him.",
         "Sam thanks you and hugs you.", "Sam thanks Bob and hugs him."},
        {sam.get(), nullptr, "shrug", "You shrug your shoulders.", "",
         "Sam shrugs their shoulders."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        c.actor->Type(std::string(c.typed) + "\r");
        ASSERT_TRUE(Shows(*c.actor, c.actorSees));
        if (c.target) {
            ASSERT_TRUE(Shows(*c.target, c.targetSees));
            ASSERT_TRUE(Shows(*ann, c.othersSee));
        } else {
            ASSERT_TRUE(Shows(*bob, c.othersSee));
            ASSERT_TRUE(Shows(*ann, c.othersSee));
        }
    }
    // Sam's name has the colour of all callers but women: Bob's, not Ann's.
    bob->Type("hey\r");
    sam->Type("hello\r");
    ASSERT_TRUE(Shows(*ann, "Sam> hello"));
    ASSERT_TRUE(Shows(*ann, "Bob> hey"));
    EXPECT_EQ(ann->Screen().ForegroundAt(RowOf(ann->Screen(), "Bob> hey"), 1),
              ann->Screen().ForegroundAt(RowOf(ann->Screen(), "Sam> hello"), 1));

    for (auto* node : {&ann, &bob, &sam}) (*node)->Type("/q\r");
    for (auto* node : {&ann, &bob, &sam}) EXPECT_EQ(0, ExitCode(**node));
    const std::string users = board.Dir().read("DATA/MURMURIX.USR");
    ASSERT_EQ(3u * 64, users.size());
    EXPECT_EQ('X', users[2 * 64 + 52]);  // the gender byte of Sam's user record
}

}  // namespace
}  // namespace mx
