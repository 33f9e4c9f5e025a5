// A room whose owner has gone empties at the chat loop's next room check.
#include <gtest/gtest.h>

#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/clock.h"
#include "support/chat_node.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

class OwnerLeaves : public ::testing::Test {
protected:
    void SetUp() override {
        ann.enter();
        bob.enter();
        bob.type("/join\r");
        test::Settle({&ann, &bob});
        ann.type("/join bob\r");
        test::Settle({&ann, &bob});
        ASSERT_EQ(2, ann.s.MyNode.Room);
        ann.takeSent();
    }
    /// Passes Ann (idle passes move the shared clock on) until she is back in MAIN or 400
    /// ticks, two room checks, have gone by; the ticks that took.
    int32_t ticksUntilAnnInMain() {
        const uint32_t start = ann.ticks();
        while (ann.s.MyNode.Room != 0 && ElapsedTicks(ann.ticks(), start) <= 400 && ann.pass()) {
        }
        return ElapsedTicks(ann.ticks(), start);
    }

    Installation inst;
    ChatNode ann{inst, 1, "Ann Smith", "Ann", 'F'};
    ChatNode bob{inst, 2, "Bob Jones", "Bob", 'M', ann.clock()};
};

TEST_F(OwnerLeaves, TheRoomEmptiesWithinTenSeconds) {
    MX_REQUIRE_VTERM();  // Ann's screen shows her the way back
    // Bob's visit ends: his way out clears his room and his node record.
    ClearRoom(bob.s.board, 2);
    ClearNode(bob.s.board, 2);
    const int32_t took = ticksUntilAnnInMain();
    EXPECT_EQ(0, ann.s.MyNode.Room);
    EXPECT_LE(took, 183);
    EXPECT_TRUE(ann.screen().Contains("[130]"));
    NodeRecord r;
    r = ReadNode(ann.s.board, 1);
    EXPECT_EQ(0, r.Room);
}

TEST_F(OwnerLeaves, AnOwnerNodeGoneIsEnoughEvenWithTheRecordStillActive) {
    ClearNode(bob.s.board, 2);
    EXPECT_LE(ticksUntilAnnInMain(), 183);
    EXPECT_EQ(0, ann.s.MyNode.Room);
}

TEST_F(OwnerLeaves, TheOwnerGoingToMainLeavesTheGuestsInTheRoom) {
    bob.type("/join main\r");
    test::Settle({&ann, &bob});
    EXPECT_GT(ticksUntilAnnInMain(), 400);
    EXPECT_EQ(2, ann.s.MyNode.Room);
    EXPECT_TRUE(ann.inChat());
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// A sysop's HIDE or CLEAR of a node whose caller is in a private room: the sequence a trial
// once saw leak a room's line into MAIN.  Ann opens her room, Bob joins it, the sysop hides
// Bob's node, Ann goes to MAIN and opens her room again, Bob types.
class LiveNodeRecord : public ::testing::Test {
protected:
    void SetUp() override {
        for (ChatNode* n : {&ann, &bob, &sue}) n->enter();
        sue.s.caller.SysopFlag = true;
        ann.type("/join\r");
        test::Settle({&ann, &bob, &sue});
        bob.type("/join ann\r");
        test::Settle({&ann, &bob, &sue});
        ASSERT_EQ(1, bob.s.MyNode.Room);
    }
    /// Passes everybody (idle passes move the shared clock on) until Bob has left the chat or
    /// 400 ticks, two room checks, have gone by.
    void untilBobLeftOrTwoChecks() {
        const uint32_t start = ann.ticks();
        while (bob.inChat() && ElapsedTicks(ann.ticks(), start) <= 400) {
            bob.pass();
            ann.pass();
            sue.pass();
        }
    }
    bool seen(ChatNode& n, std::string_view text) { return n.screen().Contains(text); }

    Installation inst;
    ChatNode ann{inst, 1, "Ann Smith", "Ann", 'F'};
    ChatNode bob{inst, 2, "Bob Jones", "Bob", 'M', ann.clock()};
    ChatNode sue{inst, 3, "Sue Sysop", "Sue", 'F', ann.clock()};
};

TEST_F(LiveNodeRecord, AHiddenNodeInARoomIsToldAndLeavesAndItsRoomsLinesStayInTheRoom) {
    MX_REQUIRE_VTERM();
    sue.type("/hide 2\r");
    test::Settle({&ann, &bob, &sue});
    ann.type("/join main\r");
    test::Settle({&ann, &bob, &sue});
    ann.type("/join\r");
    test::Settle({&ann, &bob, &sue});
    bob.type("first secret\r");
    test::Settle({&ann, &bob, &sue});
    untilBobLeftOrTwoChecks();
    // Bob's node noticed its record gone: he was told and is out of the chat.
    EXPECT_FALSE(bob.inChat());
    EXPECT_TRUE(seen(bob, "[252]"));
    bob.type("second secret\r");
    test::Settle({&ann, &bob, &sue});
    for (ChatNode* n : {&ann, &sue}) EXPECT_FALSE(seen(*n, "second secret"));
    // In MAIN nothing of the room is read, on any screen of MAIN.
    EXPECT_FALSE(seen(sue, "secret")) << sue.screen().HistoryText();
    EXPECT_EQ(0, ReadNode(sue.s.board, 2).Active);
}

TEST_F(LiveNodeRecord, ClearOfANodeWhoseDoorRunsIsRefusedNamingDropAndZap) {
    MX_REQUIRE_VTERM();
    sue.type("/clear 2\r");
    test::Settle({&ann, &bob, &sue});
    EXPECT_TRUE(seen(sue, "[253]2"));
    EXPECT_TRUE(ReadNode(sue.s.board, 2).InChat());
    untilBobLeftOrTwoChecks();
    EXPECT_TRUE(bob.inChat());
    EXPECT_EQ(1, bob.s.MyNode.Room);
}

}  // namespace
}  // namespace mx
