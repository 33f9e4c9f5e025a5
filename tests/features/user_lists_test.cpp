/*
 * Checks the listings of nodes, of open rooms and of the callers sharing a room. Chat callers are
 * set up through the chat's own commands, so the lists show what JoinCmd, LockCmd and InviteCmd
 * left in the shared records; board nodes are bytes put straight into the node information file.
 * Expected strings hold text numbers in brackets, so [38]Ann is text 38 followed by a handle.
 * out() hands over the gathered output and empties it, so leftovers are dropped before a
 * comparison.
 */
#include "features/user_lists.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "features/config_menu.h"
#include "features/paging.h"
#include "features/rooms.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_files.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Installation;

std::string spaces(size_t n) { return std::string(n, ' '); }

// Overwrites part of node n's record: status, a zero and activity from byte 12, then a length byte
// and the name from byte 16. "Dave" written over "Dave Board" leaves the old tail in the file, but
// the length 4 keeps it out of the name.
void putBoard(Session& s, int n, uint8_t status, uint8_t activity, std::string_view name) {
    s.board.files.nodeInfo.WriteAt(test::NodeInfoOffset(n, 12),
                                   std::string{char(status), 0, char(activity)});
    s.board.files.nodeInfo.WriteAt(test::NodeInfoOffset(n, 16),
                                   std::string(1, char(name.size())) + std::string(name));
}

// Six nodes: Ann (MAIN), Bob (his own room, titled and locked, Ann invited), Cy (in the
// configuration menu), a new caller still registering, and two board nodes.
class Lists : public ::testing::Test {
protected:
    static Installation::Options options() {
        Installation::Options o;
        o.maxNodes = 6;
        o.nodeInfoBytes = test::NodeInfoSize(6);
        return o;
    }
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Ann Smith", "Ann", 'F'},
                                                             {"Bob Jones", "Bob", 'M'},
                                                             {"Cy Young", "Cy", 'M'}}));
        // The user file is written before this, and New Caller is not in it, so node 4 enters as a
        // new user.
        for (FeatureNode* n : {&ann, &bob, &cy, &newbie}) {
            n->enter();
            n->s.board.Cfg.GenderColor = 1;
        }
        // Bob must be in his own room first: title and lock are refused elsewhere.
        JoinCmd(bob.s, "");
        TitleCmd(bob.s, "Bob's Den");
        LockCmd(bob.s);
        InviteCmd(bob.s, "ann");
        cy.s.MyNode = ReadNode(cy.s.board, 3);
        // The session's copy and the stored record both get the flag; other nodes can see it in
        // the stored one.
        cy.s.MyNode.Configuring = 1;
        WriteNode(cy.s.board, 3, cy.s.MyNode);
        putBoard(ann.s, 5, 3, 2, "Dave Board");
        putBoard(ann.s, 6, 0, 0, "Nobody");
        ann.out();
    }

    Installation inst{options()};
    FeatureNode ann{inst, 1, "Ann Smith"};
    FeatureNode bob{inst, 2, "Bob Jones", ann.clock()};
    FeatureNode cy{inst, 3, "Cy Young", ann.clock()};
    FeatureNode newbie{inst, 4, "New Caller", ann.clock()};
};

// The text after a handle tells where the caller is: 184 for MAIN, 185 and 186 around a room's
// owner and title, 187 for configuring. Node 6 has a name but status 0, so it gets no line.
TEST_F(Lists, UsersShowsChatAndBoardNodes) {
    ListUsers(ann.s);
    EXPECT_EQ(
        "\r\n[180]\r\n[181]\r\n"
        "[182]1[183][38]Ann[184]\r\n"
        "[182]2[183][37]Bob[185][37]Bob[186]Bob's Den\r\n"
        "[182]3[183][37]Cy[187]\r\n"
        "[182]4[188]\r\n"
        "[182]5[189]Dave Board [112]\r\n"
        "[51]\r\n",
        ann.out());
}

TEST_F(Lists, UsersHidesRealNamesFromTheBoardOnly) {
    ann.s.board.Cfg.HideReals = 1;
    ListUsers(ann.s);
    const std::string out = ann.out();
    EXPECT_NE(std::string::npos, out.find("[182]5[189]Someone [112]\r\n"));
    EXPECT_EQ(std::string::npos, out.find("Dave"));
    EXPECT_NE(std::string::npos, out.find("[182]1[183][38]Ann[184]\r\n"));
}

// Status 3 shows the name and text 110 plus the activity, so activity 6 gives 116. The other
// states here show one text and no name: 1 gives 86, 6 gives 91, and 9 falls to 92.
TEST_F(Lists, UsersBoardStatesAndActivities) {
    struct Case {
        uint8_t status, activity;
        const char* want;
    };
    const Case cases[] = {
        {1, 0, "[182]5[86]\r\n"},
        {2, 0, "[182]5[87]\r\n"},
        {4, 0, "[182]5[89]\r\n"},
        {5, 0, "[182]5[90]\r\n"},
        {6, 0, "[182]5[91]\r\n"},
        {9, 0, "[182]5[92]\r\n"},
        {3, 0, "[182]5[189]Dave [110]\r\n"},
        {3, 6, "[182]5[189]Dave [116]\r\n"},
        {3, 7, "[182]5[189]Dave [117]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        putBoard(ann.s, 5, c.status, c.activity, "Dave");
        ListUsers(ann.s);
        EXPECT_NE(std::string::npos, ann.out().find(c.want));
    }
}

// A node without a board record gets text 92, unlike a record with status 0, which gets no line.
TEST(ListsWithoutBoard, EveryNodeOutsideTheChatIsText92) {
    Installation inst;  // empty NODEINFO.DAT, four nodes
    FeatureNode ann(inst, 1, "Ann Smith");
    ann.enter();
    ListUsers(ann.s);
    const std::string out = ann.out();
    EXPECT_NE(std::string::npos, out.find("[182]2[92]\r\n[182]3[92]\r\n[182]4[92]\r\n[51]\r\n"));
}

TEST_F(Lists, ScanShowsOpenRoomsWithTheirMarks) {
    ScanRooms(ann.s);
    // Counting the colour mark, the handle field is 18 characters: 4 for [37], 5 for Bob's and 9
    // spaces. The title field is 28, here 9 and 19 spaces. Text 174 marks the lock, 175 Ann's
    // invitation.
    const std::string bobLine =
        "[172][37]Bob's" + spaces(9) + " " + "Bob's Den" + spaces(19) + " " + " [174] [175]";
    EXPECT_EQ("\r\n[171]\r\n[173]\r\n" + bobLine + "\r\n\r\n", ann.out());

    // Bob's room stays listed after he went back to MAIN; Cy sees no invitation mark.
    JoinCmd(bob.s, "main");
    ScanRooms(cy.s);
    EXPECT_NE(std::string::npos, cy.out().find("[172][37]Bob's" + spaces(9) + " Bob's Den" +
                                               spaces(20) + " [174]\r\n"));
}

TEST_F(Lists, ScanDoesNotPadALongColouredHandleAndShowsNoTitle) {
    // Sixteen letters with [38] and 's make 22 characters, past the field's 18, so one space
    // follows before the blank title.
    ann.s.MyUser.Handle = "Abcdefghijklmnop";
    PublishIdentity(ann.s);
    JoinCmd(ann.s, "");
    ann.out();
    ScanRooms(ann.s);
    EXPECT_NE(std::string::npos,
              ann.out().find("[172][38]Abcdefghijklmnop's " + spaces(28) + "\r\n"));
}

TEST_F(Lists, WhoIsHereNamesTheOthersInTheRoom) {
    // In MAIN with Ann: Cy is configuring, the new caller is registering, Bob is elsewhere.
    WhoIsHere(ann.s);
    // The closing text depends on how many others are present: 76 for none, 75 for one, 74 for
    // more.
    EXPECT_EQ("[71]\r\n[79][72][76]\r\n", ann.out());
    inst.write("DATA/ALLALONE.BBS", "Nobody but you.\r\n");
    WhoIsHere(ann.s);
    EXPECT_NE(std::string::npos, ann.out().find("[76]\r\nNobody but you.\r\n"));

    // The room is locked; Ann gets in on her invitation from SetUp.
    JoinCmd(ann.s, "bob");
    ann.out();
    WhoIsHere(ann.s);
    EXPECT_EQ("[70]Bob\r\n[79][72]Bob[75]\r\n", ann.out());

    // Cy leaves the menu and joins too: three names, the last two joined by text 78.
    cy.s.MyNode = ReadNode(cy.s.board, 3);
    cy.s.MyNode.Configuring = 0;
    WriteNode(cy.s.board, 3, cy.s.MyNode);
    // Without this the lock would turn Cy away with text 164.
    InviteCmd(bob.s, "cy");
    JoinCmd(cy.s, "bob");
    WhoIsHere(ann.s);
    EXPECT_EQ("[70]Bob\r\n[79][72]Bob[78]Cy[74]\r\n", ann.out());
    // Dee is a bare node record with no session behind it, which is enough to be listed.
    NodeRecord dee;
    dee.Active = 1;
    dee.Handle = "Dee";
    dee.Room = 2;
    WriteNode(ann.s.board, 6, dee);
    WhoIsHere(ann.s);
    EXPECT_EQ("[70]Bob\r\n[79][72]Bob[73]Cy[78]Dee[74]\r\n", ann.out());
}

}  // namespace
}  // namespace mx
