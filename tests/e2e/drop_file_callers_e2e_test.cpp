// What the board's drop file says of a caller, on the real binary: a name that carries
// terminal codes reaches the other callers as plain text, and a caller without ANSI graphics
// gets 7-bit ASCII only.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using test::VtermScreen;

TEST(NamesEndToEnd, ADropFileNameWithTerminalCodesReachesTheOthersAsPlainText) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.simpleTimeOut = 60});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "BOB JONES");
    // Clear the screen, blink in red, ring the bell: in the name the board wrote.
    board.AddCaller(2, "\x1b[2J\x1b[5;31mMal\x07lory Evil");

    auto bob = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*bob));
    bob->Type("bob was here first\r");
    ASSERT_TRUE(Shows(*bob, "> bob was here first"));
    const int bellsBefore = bob->Screen().Bells();

    // The proposal holds only what a handle may hold, and the newcomer keeps it.
    auto mallory = board.Start(2);
    ASSERT_TRUE(Shows(*mallory, "Would you like to choose another handle?"));
    EXPECT_TRUE(mallory->Screen().Contains("        [.Evil"));
    mallory->Type("n");
    ASSERT_TRUE(Shows(*mallory, "Are you [M]ale or [F]emale?"));
    mallory->Type("m");
    ASSERT_TRUE(Shows(*mallory, "Would you like to read the tutorial"));
    mallory->Type("n");
    ASSERT_TRUE(Shows(*mallory, "ID (handle) ....... [.Evil"));
    mallory->Type("q");
    ASSERT_TRUE(ReachesPrompt(*mallory));
    mallory->Type("hello all\r");

    ASSERT_TRUE(Shows(*bob, "[.Evil> hello all")) << bob->Screen().HistoryText();
    EXPECT_TRUE(bob->Screen().Contains("[.Evil has entered the chat."));
    // Nothing acted on Bob's terminal: his screen was not cleared, no bell rang, and the
    // newcomer's words are in the colours of the table, not blinking red.
    EXPECT_TRUE(bob->Screen().Text().find("bob was here first") != std::string::npos)
        << bob->Screen().Text();
    EXPECT_EQ(bellsBefore, bob->Screen().Bells());
    const VtermScreen& screen = bob->Screen();
    for (int r = 1; r <= screen.rows(); ++r) {
        if (const int c = screen.FindInRow(r, "hello all"); c > 0) {
            EXPECT_NE(1, screen.ForegroundAt(r, c)) << "red";
        }
    }

    bob->Type("/q\r");
    mallory->Type("/q\r");
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
    EXPECT_EQ(0, mallory->WaitExit(10s).value_or(-1));
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// The DOOR.SYS of a caller without ANSI graphics (line 20 "NG"): a plain ASCII terminal.
std::string asciiDoorSys(int node, std::string_view name) {
    std::vector<std::string> lines = test::BoardInstallation::DoorSysLines(node, name);
    lines[19] = "NG";
    std::string out;
    for (const std::string& line : lines) out += line + "\r\n";
    return out;
}

TEST(AsciiCallerEndToEnd, ACallerWithoutAnsiGetsOnlySevenBitBytesThroughAWholeVisit) {
    MX_REQUIRE_VTERM();
    test::BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.Dir().write("NODE1/DOOR.SYS", asciiDoorSys(1, "ANN SMITH"));
    board.AddCaller(2, "BOB JONES");
    auto bob = board.Start(2);
    ASSERT_TRUE(test::ReachesPrompt(*bob));
    // Bob's words carry CP437 letters; the ASCII caller reads their look-alikes.
    auto ann = board.Start(1);
    ASSERT_TRUE(test::ReachesPrompt(*ann));
    bob->Type("caf\x82 na\x8bve\r");
    ASSERT_TRUE(test::Shows(*ann, "Bob> cafe naive")) << ann->Screen().HistoryText();
    // The help pages, the lists and the menus, shipped texts and screens all.
    for (const char* command : {"/?\r", "/h\r", "/u\r", "/s\r"}) {
        ann->Type(command);
        ann->Pump(200ms);
        ASSERT_TRUE(ReachesPrompt(*ann)) << command;
    }
    ann->Type("/config\r");
    ASSERT_TRUE(test::Shows(*ann, "Your choice:"));
    ann->Type("q");
    ASSERT_TRUE(ReachesPrompt(*ann));
    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
    bob->Type("/q\r");
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));

    const std::string& bytes = ann->Output();
    EXPECT_GT(bytes.size(), 2000u);
    size_t high = 0;
    for (char c : bytes)
        if (static_cast<unsigned char>(c) >= 128) ++high;
    EXPECT_EQ(0u, high) << "bytes from 128 up reached an ASCII caller";
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// The records keep 25 characters of a name; SYSOPS.LST is held against the whole name.
TEST(LongNamesEndToEnd, ASysopWithATwentyNineCharacterNameIsASysopAndItsFirstTwentyFiveAreNot) {
    MX_REQUIRE_VTERM();
    const std::string sysop = "MAXIMILIANA WOLFENSTEIN-BAY";  // 27 characters
    const std::string longer = sysop + "ER";                  // 29: the sysop's
    const std::string prefix = longer.substr(0, 25);
    test::BoardInstallation board({.sysops = {longer, prefix}});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser(prefix, "Maxi", 'F');
    board.AddCaller(1, longer);
    auto maxi = board.Start(1);
    ASSERT_TRUE(test::ReachesPrompt(*maxi));
    maxi->Type("/debug\r");
    ASSERT_TRUE(test::Shows(*maxi, "You see all traffic now")) << maxi->Screen().HistoryText();
    maxi->Type("/q\r");
    EXPECT_EQ(0, maxi->WaitExit(10s).value_or(-1));
    const std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("SysOp Status Granted.")) << log;
    EXPECT_NE(std::string::npos, log.find("has 29 characters")) << log;

    // A name that only begins like a listed one (the 25 characters the records keep) is no
    // sysop: its "/debug" is no command.
    board.AddCaller(1, prefix + "Y");
    auto other = board.Start(1);
    ASSERT_TRUE(test::ReachesPrompt(*other));
    other->Type("/debug\r");
    other->Pump(500ms);
    EXPECT_FALSE(other->Screen().Contains("You see all traffic now"));
    other->Type("/q\r");
    EXPECT_EQ(0, other->WaitExit(10s).value_or(-1));
}

// Under a umask of 022 what the nodes make is still the owner's and the group's only: no
// other account reads the whispers in the ring.
TEST(FileModesEndToEnd, SharedFilesAreMadeForTheGroupWhateverTheUmask) {
    MX_REQUIRE_VTERM();
    const mode_t before = ::umask(022);
    test::BoardInstallation board;
    ::umask(022);
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddCaller(1, "ANN SMITH");
    auto ann = board.Start(1);
    const bool reached = test::ReachesPrompt(*ann);
    ::umask(before);
    ASSERT_TRUE(reached);
    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
    for (const char* file :
         {"RAM/MURMURIX.DTA", "RAM/MURMURIX.MSG", "RAM/MURMURIX.RMS", "DATA/MURMLOG!.1"}) {
        SCOPED_TRACE(file);
        struct stat st {};
        ASSERT_EQ(0, ::stat(board.Dir().file(file).c_str(), &st));
        EXPECT_EQ(0660u, st.st_mode & 0777);
    }
    // The folders murmurix-setup made are the group's, new files keeping the group.
    for (const char* dir : {"DATA", "RAM", "BOARD"}) {
        SCOPED_TRACE(dir);
        struct stat st {};
        ASSERT_EQ(0, ::stat(board.Dir().file(dir).c_str(), &st));
        EXPECT_EQ(02770u, st.st_mode & 07777);
    }
}

}  // namespace
}  // namespace mx
