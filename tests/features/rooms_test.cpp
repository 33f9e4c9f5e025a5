#include "features/rooms.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "features/handle_colours.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "util/bitset32.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Has;

// Ann on node 1, Bob on node 2, Cy on node 3, all in MAIN.  Gender colours are on, so a
// coloured handle reads "[37]Bob" or "[38]Ann".
class Rooms : public test::ThreeCallers {
protected:
    void SetUp() override {
        enterAll([](FeatureNode& n) { n.s.board.Cfg.GenderColor = 1; });
    }
    RoomRecord roomOf(int n) {
        RoomRecord r;
        r = ReadRoom(ann.s.board, n);
        return r;
    }
};

TEST_F(Rooms, JoinWithoutArgumentOpensTheOwnRoomAndReturns) {
    JoinCmd(bob.s, "");
    EXPECT_EQ("[131]\r\n[132][37]Bob\r\n", bob.out());
    EXPECT_EQ(2, bob.room());
    EXPECT_EQ(1, roomOf(2).Active);
    std::vector<MessageRecord> sent = test::Pending(ann.s);
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ((std::vector<std::string>{"ROOMEXIT", "ROOMENTER"}), test::Types(sent));
    EXPECT_EQ(0, sent[0].TargetRoom);
    EXPECT_EQ(2, sent[1].TargetRoom);

    JoinCmd(bob.s, "");
    EXPECT_EQ("[133][37]Bob\r\n[130]\r\n", bob.out());
    EXPECT_EQ(0, bob.room());
    EXPECT_EQ(1, roomOf(2).Active);  // the room stays open until Bob leaves the chat
}

TEST_F(Rooms, JoinNeedsTheOwnerInItsRoom) {
    JoinCmd(ann.s, "bob");  // Bob is in MAIN
    EXPECT_EQ("[163]\r\n", ann.out());
    JoinCmd(ann.s, "nobody");
    EXPECT_EQ("[163]\r\n", ann.out());
    JoinCmd(bob.s, "");
    JoinCmd(ann.s, "BOB");
    EXPECT_EQ("[131]\r\n[132][37]Bob\r\n", ann.out());
    EXPECT_EQ(2, ann.room());
    // Cy, in MAIN, heard Bob and Ann leave; Bob hears Ann arrive.
    std::string main = test::Deliver(cy);
    EXPECT_TRUE(Has(main, "[151][37]Bob"));
    EXPECT_TRUE(Has(main, "[151][38]Ann"));
    EXPECT_TRUE(Has(test::Deliver(bob), "[150][38]Ann"));
}

TEST_F(Rooms, LockedRoomWithAndWithoutInvitation) {
    JoinCmd(bob.s, "");
    LockCmd(bob.s);
    EXPECT_TRUE(Has(bob.out(), "\r\n[134]\r\n"));
    EXPECT_EQ(1, roomOf(2).RoomFlags & 1);

    JoinCmd(ann.s, "bob");
    EXPECT_EQ("[164]\r\n", ann.out());
    EXPECT_EQ(0, ann.room());

    InviteCmd(bob.s, "ann");
    EXPECT_EQ("\r\n[190][38]Ann\r\n", bob.out());
    EXPECT_EQ(1, BitIsSet(roomOf(2).Invited, 1));
    std::string invited = test::Deliver(ann);
    EXPECT_TRUE(Has(invited, "[192][37]Bob"));
    EXPECT_TRUE(Has(invited, "[195][37]Bob"));

    JoinCmd(ann.s, "bob");
    EXPECT_EQ(2, ann.room());
    JoinCmd(cy.s, "bob");  // Cy has no invitation
    EXPECT_EQ("[164]\r\n", cy.out());
}

TEST_F(Rooms, TheOwnerOpensItsLockedRoomButNeedsItsBitToReenterIt) {
    JoinCmd(bob.s, "");
    LockCmd(bob.s);
    JoinCmd(bob.s, "main");
    EXPECT_EQ(0, bob.room());
    JoinCmd(bob.s, "");
    EXPECT_EQ(2, bob.room());
    bob.out();
    JoinCmd(bob.s, "bob");  // already inside, by handle: the lock applies
    EXPECT_EQ("[164]\r\n", bob.out());
}

TEST_F(Rooms, LockTogglesAndNeedsTheOwnRoom) {
    LockCmd(ann.s);
    EXPECT_EQ("\r\n[136]\r\n", ann.out());
    JoinCmd(ann.s, "");
    test::Deliver(bob);
    LockCmd(ann.s);
    LockCmd(ann.s);
    EXPECT_EQ(0, roomOf(1).RoomFlags & 1);
    std::vector<MessageRecord> sent = test::Pending(bob.s);
    EXPECT_EQ((std::vector<std::string>{"ROOMLOCK", "ROOMUNLOCK"}), test::Types(sent));
    EXPECT_EQ(1, sent[0].TargetRoom);
}

TEST_F(Rooms, TitleIsCutToTwentyEightShowingTheCutAndCleared) {
    TitleCmd(ann.s, "a title");
    EXPECT_EQ("\r\n[136]\r\n", ann.out());
    JoinCmd(ann.s, "");
    ann.out();
    // 28 characters fit as they are; one more and the title says it goes on.
    TitleCmd(ann.s, "  0123456789012345678901234567");
    EXPECT_EQ("0123456789012345678901234567", Trim(roomOf(1).Title));
    EXPECT_EQ("\r\n[179]0123456789012345678901234567\r\n", ann.out());
    TitleCmd(ann.s, "  0123456789012345678901234567890123456789");
    EXPECT_EQ("0123456789012345678901234...", Trim(roomOf(1).Title));
    EXPECT_EQ("\r\n[179]0123456789012345678901234...\r\n[274]0123456789012345678901234...\r\n",
              ann.out());
    TitleCmd(ann.s, "   ");
    EXPECT_EQ("", Trim(roomOf(1).Title));
    EXPECT_EQ("\r\n[178]\r\n", ann.out());
}

TEST_F(Rooms, UninviteSendsTheNodeToMain) {
    JoinCmd(bob.s, "");
    InviteCmd(bob.s, "ann");
    InviteCmd(bob.s, "cy");
    JoinCmd(ann.s, "bob");
    drainAll();

    UninviteCmd(bob.s, "cy");  // Cy is in MAIN: nothing changes
    EXPECT_EQ("\r\n[156]\r\n", bob.out());
    EXPECT_EQ(1, BitIsSet(roomOf(2).Invited, 3));

    UninviteCmd(bob.s, "ann");
    EXPECT_EQ("\r\n[191][38]Ann\r\n", bob.out());
    EXPECT_EQ(0, BitIsSet(roomOf(2).Invited, 1));
    std::string seen = test::Deliver(ann);
    EXPECT_TRUE(Has(seen, "[193][37]Bob"));
    EXPECT_TRUE(Has(seen, "[130]"));
    EXPECT_EQ(0, ann.room());
    EXPECT_TRUE(Has(test::Deliver(cy), "[194][38]Ann"));  // everybody else hears of it

    LockCmd(bob.s);  // and without her bit Ann may not come back into the locked room
    ann.out();
    JoinCmd(ann.s, "bob");
    EXPECT_EQ("[164]\r\n", ann.out());
}

TEST_F(Rooms, InviteAndUninviteNeedANode) {
    InviteCmd(ann.s, "nobody");
    EXPECT_EQ("\r\n[146]\r\n", ann.out());
    UninviteCmd(ann.s, "");
    EXPECT_EQ("\r\n[146]\r\n", ann.out());
    // Inviting does not need the own room, nor the invited node in the chat.
    NodeRecord gone;
    gone.Handle = "Dee";
    WriteNode(cy.s.board, 4, gone);
    InviteCmd(ann.s, "dee");
    EXPECT_EQ(1, BitIsSet(roomOf(1).Invited, 4));
}

TEST_F(Rooms, GenderColorCodeFollowsTheSetting) {
    EXPECT_EQ("[38]", GenderColorCode(ann.s, 'F'));
    EXPECT_EQ("[37]", GenderColorCode(ann.s, 'M'));
    EXPECT_EQ("[37]", GenderColorCode(ann.s, 'f'));
    ann.s.board.Cfg.GenderColor = 0;
    EXPECT_EQ("[39]", GenderColorCode(ann.s, 'F'));
    EXPECT_EQ("", ColoredHandle(ann.s, 0));
    EXPECT_EQ("", ColoredHandle(ann.s, 99));
}

}  // namespace
}  // namespace mx
