// A private room stays with the visit that opened it: the real binary on reused node numbers.
// Ann (node 2) locks her room and invites Bob (node 3); they talk and go, one by QUIT, one
// killed.  Whoever gets their node numbers next is neither let into the old room on the old
// invitation nor shown its lines, in any room, on any screen.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/screen_checks.h"
#include "files/rooms_users.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "util/bitset32.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;

RoomRecord roomOf(const BoardInstallation& board, int n) {
    std::ifstream in(board.RamDir() + "/MURMURIX.RMS", std::ios::binary);
    RoomBytes b{};
    in.seekg(static_cast<std::streamoff>(n - 1) * 64);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return DecodeRoom(b);
}

// Nothing the earlier room's callers said is anywhere in what this caller was shown.
::testing::AssertionResult sawNoSecret(const PtyNode& node) {
    for (const char* secret : {"hunter2", "swordfish"})
        if (node.Screen().Contains(secret))
            return ::testing::AssertionFailure() << "\"" << secret << "\" was shown:\n"
                                                 << node.Screen().HistoryText();
    return ::testing::AssertionSuccess();
}

TEST(PrivacyEndToEnd, ALockedRoomsLinesAndInvitationsStayWithTheVisitsOnReusedNodeNumbers) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddUser("CID MILLER", "Cid", 'M');
    board.AddUser("DAN GREEN", "Dan", 'M');
    board.AddUser("EVE BLACK", "Eve", 'F');
    board.AddCaller(1, "EVE BLACK");
    board.AddCaller(2, "ANN SMITH");
    board.AddCaller(3, "BOB JONES");

    // Eve stays in MAIN throughout and sees every later caller come.
    auto eve = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*eve));
    auto ann = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));

    ann->Type("/join\r");
    ASSERT_TRUE(Shows(*ann, "You enter Ann's room."));
    ann->Type("/lock\r");
    ASSERT_TRUE(Shows(*ann, "This room is now locked."));
    ann->Type("/invite bob\r");
    ASSERT_TRUE(Shows(*bob, "Ann has invited you to her room."));
    bob->Type("/join ann\r");
    ASSERT_TRUE(Shows(*bob, "You enter Ann's room."));
    ann->Type("my password is hunter2\r");
    ASSERT_TRUE(Shows(*bob, "Ann> my password is hunter2"));
    bob->Type("and mine is swordfish\r");
    ASSERT_TRUE(Shows(*ann, "Bob> and mine is swordfish"));

    // Bob leaves; Dan gets node 3 and tries the locked room on Bob's invitation.
    bob->Type("/q\r");
    ASSERT_EQ(0, ExitCode(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has left the chat."));
    board.AddCaller(3, "DAN GREEN");
    auto dan = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*dan));
    ASSERT_TRUE(Shows(*eve, "* Dan has entered the chat."));
    dan->Type("/join ann\r");
    ASSERT_TRUE(Shows(*dan, "That room is locked, and you have not been invited."));
    EXPECT_EQ(0, BitIsSet(roomOf(board, 2).Invited, 3)) << "Bob's invitation outlived him";

    // Ann's process dies; the others clear her node, and her room goes with it.
    ASSERT_EQ(0, ::kill(ann->Pid(), SIGKILL));
    for (int i = 0; i < 250 && (board.Node(2).Active != 0 || roomOf(board, 2).IsOpen()); ++i)
        eve->Pump(20ms);
    EXPECT_EQ(0, board.Node(2).Active);
    const RoomRecord left = roomOf(board, 2);
    EXPECT_FALSE(left.IsOpen());
    EXPECT_FALSE(left.Locked());

    // Cid gets node 2 and opens a room of his own, number 2 as Ann's was; Dan joins him.
    board.AddCaller(2, "CID MILLER");
    auto cid = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*cid));
    cid->Type("/join\r");
    ASSERT_TRUE(Shows(*cid, "You enter Cid's room."));
    cid->Type("cid's own first line\r");
    ASSERT_TRUE(Shows(*cid, "cid's own first line"));
    dan->Type("/join cid\r");
    ASSERT_TRUE(Shows(*dan, "You enter Cid's room."));
    // What Cid said in his room is the room's recent talk; nothing of Ann's room is.
    ASSERT_TRUE(Shows(*dan, "Cid> cid's own first line"));
    dan->Type("/join main\r");
    ASSERT_TRUE(Shows(*dan, "You are now in the MAIN room."));

    for (const PtyNode* node : {dan.get(), cid.get(), eve.get()}) EXPECT_TRUE(sawNoSecret(*node));
    for (auto* node : {&eve, &cid, &dan}) (*node)->Type("/q\r");
    for (auto* node : {&eve, &cid, &dan}) EXPECT_EQ(0, ExitCode(**node));
}

}  // namespace
}  // namespace mx
