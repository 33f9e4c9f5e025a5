/*
 * Checks the page command along its two routes. A node inside the chat is paged with a message in
 * the shared ring, while a node outside it is paged by changing its bytes in the board's
 * NODEINFO.DAT. The tests play the board software by writing those bytes first, run the command,
 * and then read back both the answer to the caller and the bytes left in the file. The file's size
 * matters too: where it is empty, no outside node can be reached.
 */
#include "features/paging.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "files/codec.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Has;
using test::Installation;

Installation::Options boardOptions(int16_t maxNodes) {
    Installation::Options o;
    o.maxNodes = maxNodes;
    o.nodeInfoBytes = test::NodeInfoSize(maxNodes);
    return o;
}

/// The board's bytes of node n, as the board software would leave them.
struct BoardNode {
    // These defaults describe a node that may be paged, so a test names only the values it wants
    // to differ.
    uint8_t status = 3, pageState = 0, activity = 0;
    uint32_t flags = 0xFF;
    std::string name = "Dave Board";
};

// Offsets count from the start of the node's own record: status, page state and activity lie side
// by side from 12, the name follows its length byte at 16, the pager's two digits are at 141 and
// the flags take four bytes from 143.
void putBoard(Session& s, int n, const BoardNode& b) {
    auto put = [&](int k, std::string_view bytes) {
        s.board.files.nodeInfo.WriteAt(test::NodeInfoOffset(n, k), bytes);
    };
    put(12, std::string{char(b.status), char(b.pageState), char(b.activity)});
    put(16, std::string(1, char(b.name.size())) + b.name);
    std::array<uint8_t, 4> f{};
    putU32(f, 0, b.flags);
    put(143, std::string(f.begin(), f.end()));
    put(141, std::string("\x07\x07", 2));  // some earlier pager
}

std::string boardBytes(Session& s, int n, int k, size_t count) {
    std::string out(count, '\0');
    s.board.files.nodeInfo.ReadAt(test::NodeInfoOffset(n, k),
                                  std::span(reinterpret_cast<uint8_t*>(out.data()), count));
    return out;
}

class Paging : public ::testing::Test {
protected:
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR",
                   test::UserFileBytes({{"Ann Smith", "Ann", 'F'}, {"Bob Jones", "Bob", 'M'}}));
        for (FeatureNode* n : {&ann, &bob}) {
            n->enter();
            n->s.board.Cfg.GenderColor = 1;
            test::Deliver(*n);
        }
    }
    // With four nodes, node 3 exists for the board but has no chat caller, and node 9 does not
    // exist at all.
    Installation inst{boardOptions(4)};
    FeatureNode ann{inst, 1, "Ann Smith"};
    FeatureNode bob{inst, 2, "Bob Jones", ann.clock()};
};

TEST_F(Paging, AChatNodeGetsAMessage) {
    // The doubled space and the one at the end are there to be dropped: the message holds only the
    // words between them.
    PageCmd(ann.s, "bob  are you there? ");
    EXPECT_EQ("\r\n[158][37]Bobare you there?\r\n", ann.out());
    // Ann's own ring is read here, since the message is visible to each node and its target is
    // just a field. Bob's place in the ring is not moved, so he can still be given the page below.
    std::vector<MessageRecord> sent = test::Pending(ann.s);
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ(std::string("PAGE\x80"
                          "are you there?"),
              Trim(sent[0].Text));
    EXPECT_EQ(2, sent[0].TargetNode);
    EXPECT_EQ(0, sent[0].TargetRoom);
    EXPECT_TRUE(Has(test::Deliver(bob), "[159][38]Ann"));
}

TEST_F(Paging, ABoardNodeThroughItsNodeInfoBytes) {
    struct Case {
        const char* what;
        BoardNode board;
        int text;
    };
    const Case cases[] = {
        {"may be paged", {3, 0, 0}, 109},
        {"paged before: again", {3, 2, 5}, 109},
        {"busy in a door", {3, 0, 2}, 108},
        {"in a transfer", {3, 0, 4}, 108},
        {"no user on line", {2, 0, 0}, 106},
        {"paging refused by the board", {3, 1, 0}, 107},
        {"another copy runs there", {3, 3, 6}, 107},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        putBoard(ann.s, 3, c.board);
        ann.out();
        PageCmd(ann.s, "3 call me");
        const std::string want = c.text == 109 ? "[109]3" : "[" + std::to_string(c.text) + "]";
        EXPECT_EQ("\r\n" + want + "\r\n", ann.out());
        const bool delivered = c.text == 109;
        // Node 1 is the pager, hence the digit 1 and a zero byte. A refused page leaves two zero
        // bytes, not the \x07 pair put there before, so the field is cleared even then.
        EXPECT_EQ(delivered ? std::string("1\0", 2) : std::string(2, '\0'),
                  boardBytes(ann.s, 3, 141, 2));
        EXPECT_EQ(delivered ? 2 : c.board.pageState,
                  ReadBoardByte(ann.s.board, 3, BoardField::PageState));
        // Delivery clears the lowest bit and keeps the others: 0xFF becomes 0xFE.
        EXPECT_EQ(delivered ? 0xFEu : 0xFFu, ReadBoardFlags(ann.s.board, 3));
        EXPECT_EQ(c.board.status, ReadBoardByte(ann.s.board, 3, BoardField::Status));
        EXPECT_EQ(c.board.activity, ReadBoardByte(ann.s.board, 3, BoardField::Activity));
    }
    EXPECT_TRUE(test::Pending(bob.s).empty());  // the board is paged through its file only
}

TEST_F(Paging, NodesThatCannotBePaged) {
    struct Case {
        const char* arg;
        const char* want;
    };
    const Case cases[] = {
        {"ann hi", "\r\n[103]\r\n"},   // oneself, by handle
        {"1 hi", "\r\n[103]\r\n"},     // and by number
        {"9876 hi", "\r\n[104]\r\n"},  // four characters are no node number
        {"9 hi", "\r\n[104]\r\n"},    {"nobody hi", "\r\n[104]\r\n"},
        {"", "\r\n[104]\r\n"},        {"0", "\r\n[104]\r\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.arg);
        PageCmd(ann.s, c.arg);
        EXPECT_EQ(c.want, ann.out());
    }
    EXPECT_TRUE(test::Pending(bob.s).empty());
}

// The field has room for two characters, so node 20 is written as 14 (16 + 4) and fills it, while
// 12 is the single digit C followed by a zero byte.
TEST(PagingBoard, ThePagerNumberInHexadecimal) {
    Installation inst(boardOptions(20));
    struct Case {
        int pager;
        std::string digits;
    };
    for (const Case& c :
         {Case{12, std::string("C\0", 2)}, Case{20, "14"}, Case{9, std::string("9\0", 2)}}) {
        SCOPED_TRACE(c.pager);
        FeatureNode node(inst, c.pager, "Pager " + std::to_string(c.pager));
        node.enter();
        putBoard(node.s, 5, BoardNode{});
        PageCmd(node.s, "5");
        EXPECT_EQ("\r\n[109]5\r\n", node.out());
        EXPECT_EQ(c.digits, boardBytes(node.s, 5, 141, 2));
        // Takes this pager out of the node table before the next one enters the same installation.
        ClearNode(node.s.board, c.pager);
    }
}

TEST(PagingBoard, WithoutNodeInfoEveryNodeOutsideTheChatIsUnreachable) {
    Installation inst;  // an empty NODEINFO.DAT
    FeatureNode ann(inst, 1, "Ann Smith");
    ann.enter();
    PageCmd(ann.s, "3 hello");
    EXPECT_EQ("\r\n[106]\r\n", ann.out());
    // The refused page must not write to the file either, since that would make it grow from
    // nothing.
    EXPECT_EQ(0, inst.read("BOARD/NODEINFO.DAT").size());
}

}  // namespace
}  // namespace mx
