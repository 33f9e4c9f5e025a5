// A first-time caller on a pseudo-terminal: registration from the handle question to the
// first chat prompt, the configuration menu, then a room of their own, a second caller
// invited into it and an action from the shipped list.  What the callers see is read from a
// terminal emulator's screen.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <set>
#include <string>
#include <string_view>

#include "e2e/screen_checks.h"
#include "files/rooms_users.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtMore;
using test::AtPrompt;
using test::BoardInstallation;
using test::ContinueAtMore;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using test::VtermScreen;

// The shipped installation with one registered caller, Bob; Ann Lee calls for the first time.
void setUp(BoardInstallation& board) {
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "ANN LEE");
    board.AddCaller(2, "BOB JONES");
}

TEST(RegistrationEndToEnd, ANewCallerRegistersConfiguresAndActsOnAnInvitedCaller) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxMsg = 100, .simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);

    auto ann = board.Start(1);

    // The proposal made from the name, and another handle chosen instead.
    ASSERT_TRUE(Shows(*ann, "Would you like to choose another handle?"));
    EXPECT_TRUE(ann->Screen().Contains("        A.LEE"));
    ann->Type("y");
    ASSERT_TRUE(Shows(*ann, "Your new handle:"));
    ann->TypeSlowly("Annie\r");
    ASSERT_TRUE(Shows(*ann, "Done: that is your handle now."));
    ASSERT_TRUE(Shows(*ann, "Are you [M]ale or [F]emale?"));
    ann->Type("x");  // not an answer: asked again
    ann->Type("f");
    ASSERT_TRUE(Shows(*ann, "Female."));
    EXPECT_EQ(2, ann->Screen().CountLines("Are you [M]ale or [F]emale?"));
    EXPECT_FALSE(ann->Screen().Contains("[T]hey"));  // the sample does not offer the third choice
    ASSERT_TRUE(Shows(*ann, "Would you like to read the tutorial"));
    ann->Type("n");

    // The configuration menu, run once: the handle changed again and the gender toggled.
    ASSERT_TRUE(Shows(*ann, "ID (handle) ....... Annie"));
    EXPECT_TRUE(ann->Screen().Contains("Gender ............ Female"));
    ann->Type("1");
    ASSERT_TRUE(Shows(*ann, "Your new ID:"));
    ann->TypeSlowly("Anna\r");
    ASSERT_TRUE(Shows(*ann, "Press any key to continue..."));
    ann->Type("x");
    ASSERT_TRUE(Shows(*ann, "ID (handle) ....... Anna"));
    ann->Type("3");
    ASSERT_TRUE(Shows(*ann, "Press any key to continue..."));
    ann->Type("x");
    ASSERT_TRUE(Shows(*ann, "Gender ............ Male"));
    ann->Type("q");
    ASSERT_TRUE(Shows(*ann, "Your changes have been saved."));
    ASSERT_TRUE(ReachesPrompt(*ann));
    EXPECT_TRUE(ann->Screen().Contains("Nobody else is here right now."));

    // A second caller comes in; Anna opens and locks her room and invites him.
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "Bob has entered the chat."));
    ann->Type("/join\r");
    ASSERT_TRUE(Shows(*ann, "You enter Anna's room."));
    ann->Type("/lock\r");
    ASSERT_TRUE(Shows(*ann, "This room is now locked."));
    bob->Type("/join anna\r");
    ASSERT_TRUE(Shows(*bob, "That room is locked, and you have not been invited."));
    ann->Type("/invite bob\r");
    ASSERT_TRUE(Shows(*ann, "You have invited Bob to your room."));
    ASSERT_TRUE(Shows(*bob, "Anna has invited you to his room."));
    bob->Type("/join anna\r");
    ASSERT_TRUE(Shows(*bob, "You enter Anna's room."));
    ASSERT_TRUE(Shows(*ann, "Bob has entered the room."));

    // An action from the shipped list, rendered for the actor and for the target.
    ann->Type("hug bob\r");
    ASSERT_TRUE(Shows(*ann, "You hug Bob."));
    ASSERT_TRUE(Shows(*bob, "Anna hugs you."));

    bob->Type("/q\r");
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));

    // The new caller's record: the handle and gender chosen in the menu.
    const std::string users = board.Dir().read("DATA/MURMURIX.USR");
    ASSERT_EQ(128u, users.size());
    UserBytes b{};
    std::copy(users.begin() + 64, users.end(), b.begin());
    UserRecord ann2 = DecodeUser(b);
    EXPECT_EQ("ANN LEE", Trim(ann2.RealName));
    EXPECT_EQ("Anna", Trim(ann2.Handle));
    EXPECT_EQ('M', ann2.Gender);
}

// What a caller has had the chance to read: every row of the screen at each moment the
// program waited for them.
class ReadRows {
public:
    explicit ReadRows(PtyNode& node) : node_(node) {}
    void Waiting() {
        for (int r = 1; r <= node_.Screen().rows(); ++r) read_.insert(node_.Screen().Row(r));
    }
    // Answers a question once the text is on the screen and the program waits for a key.
    ::testing::AssertionResult Answer(std::string_view text, std::string_view key) {
        if (!Shows(node_, text)) return ::testing::AssertionFailure() << "no " << text;
        node_.Pump(std::chrono::milliseconds(200));
        Waiting();
        node_.Type(key);
        return ::testing::AssertionSuccess();
    }
    // Goes on at every More prompt up to the chat prompt; the number of More prompts.
    int UntilPrompt() {
        int pages = 0;
        for (; pages < 20; ++pages) {
            if (!node_.WaitFor([](const VtermScreen& s) { return AtPrompt(s) || AtMore(s); }, 10s))
                return -1;
            Waiting();
            if (AtPrompt(node_.Screen())) return pages;
            if (!ContinueAtMore(node_)) return -1;
        }
        return -1;
    }
    // The lines that scrolled away without the caller having had them on a waiting screen.
    std::vector<std::string> Unread() const {
        std::vector<std::string> unread;
        for (const std::string& line : node_.Screen().History())
            if (!Trim(line).empty() && !read_.contains(line)) unread.push_back(line);
        return unread;
    }

private:
    PtyNode& node_;
    std::set<std::string> read_;
};

TEST(RegistrationEndToEnd, ANewCallersFirstScreensAndTheHelpWaitOnA24RowTerminal) {
    MX_REQUIRE_VTERM();
    // Sixteen nodes make a user list of more than a screen with the welcome after it; the
    // drop file says 25 rows, the terminal has 24: the terminal's rows count.
    BoardInstallation board({.maxNodes = 16, .maxMsg = 100, .simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddCaller(1, "ANN LEE");
    PtyNode::Options options = board.NodeOptions(1);
    options.rows = 24;
    auto ann = board.Start(options);
    ReadRows read(*ann);

    ASSERT_TRUE(read.Answer("Would you like to choose another handle?", "n"));
    ASSERT_TRUE(read.Answer("Are you [M]ale or [F]emale?", "f"));
    ASSERT_TRUE(read.Answer("Would you like to read the tutorial", "n"));
    ASSERT_TRUE(read.Answer("Your choice:", "q"));
    const int pages = read.UntilPrompt();
    ASSERT_GT(pages, 0) << ann->Screen().HistoryText();
    // All of it was shown: the list's last node, the room status and the welcome's last line.
    for (std::string_view shown : {"16.", "Nobody else is here right now.", "acted out"})
        EXPECT_TRUE(ann->Screen().Contains(shown)) << shown;
    EXPECT_EQ(std::vector<std::string>{}, read.Unread()) << ann->Screen().HistoryText();

    // The command help of a room's owner: the commands and the room's own, a page at a time.
    ann->Type("/join\r");
    ASSERT_TRUE(Shows(*ann, "You enter A.LEE's room."));
    ASSERT_TRUE(ReachesPrompt(*ann));
    read.Waiting();
    // (The commands were shown once already, at the end of the registration.)
    const int shownBefore = ann->Screen().CountLines("/QUIT  /EXIT");
    ann->Type("/?\r");
    ASSERT_TRUE(ann->WaitFor(
        [&](const VtermScreen& s) { return s.CountLines("/QUIT  /EXIT") > shownBefore; }, 10s));
    EXPECT_GT(read.UntilPrompt(), 0) << ann->Screen().HistoryText();
    EXPECT_TRUE(ann->Screen().Contains("Your own room"));
    EXPECT_EQ(std::vector<std::string>{}, read.Unread()) << ann->Screen().HistoryText();

    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
}

}  // namespace
}  // namespace mx
