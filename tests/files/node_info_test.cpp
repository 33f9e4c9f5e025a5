/*
 * Plants raw bytes in the board's NODEINFO.DAT, opens a node and reads the file back. Opening
 * changes the node's page and activity bytes to in-chat marks, and RestoreNodeInfo, called after
 * the open, puts the earlier values back. The other tests use a file that is empty or too short
 * for the node, or a name field with an odd length byte; there reads give 0 or a cut name, and
 * writes that fall outside the file leave it as it was.
 */
#include "files/node_info.h"

#include <gtest/gtest.h>

#include "support/installation.h"

namespace mx {
namespace {

using test::Installation;
using test::NodeInfoSize;
using test::TestNode;

// A NODEINFO.DAT with a record for each of 4 nodes, node 2's status bytes and flags set.
std::string boardFile(uint8_t status, uint8_t page, uint8_t activity, uint32_t flags) {
    std::string file(static_cast<size_t>(NodeInfoSize(4)), '\0');
    file[test::NodeInfoOffset(2, 12)] = static_cast<char>(status);
    file[test::NodeInfoOffset(2, 13)] = static_cast<char>(page);
    file[test::NodeInfoOffset(2, 14)] = static_cast<char>(activity);
    // Low byte first: flags of 0x11 put 0x11 at field offset 143 and 0 in the three bytes after
    // it.
    for (int i = 0; i < 4; ++i)
        file[test::NodeInfoOffset(2, 143) + i] = static_cast<char>(flags >> (8 * i));
    return file;
}

TEST(NodeInfo, MarkInChatAndRestore) {
    struct Case {
        uint8_t page, restored;
    };
    // PageState 3 is this program's own mark from a run that died: it comes back as 0.
    for (const Case c : {Case{3, 0}, Case{0, 0}, Case{2, 2}, Case{7, 7}}) {
        SCOPED_TRACE(int(c.page));
        // With nodeInfoBytes at -1 the installation brings no NODEINFO.DAT, so the one written
        // next, before the open, is all the node sees.
        Installation inst(Installation::Options{.nodeInfoBytes = -1});
        inst.write("BOARD/NODEINFO.DAT", boardFile(3, c.page, 1, 0x11));
        TestNode a(inst, 2);
        a.open();
        EXPECT_TRUE(a.s.board.nodeInfo.NodeInfoAvailable);
        EXPECT_EQ(0x11u, a.s.board.nodeInfo.NodeFlags);
        std::string file = inst.read("BOARD/NODEINFO.DAT");
        // The file already held status 3, so the mark shows in the other two: the page byte
        // becomes 3 whatever it was, and activity goes from 1 to 6.
        EXPECT_EQ(3, file[test::NodeInfoOffset(2, 12)]);
        EXPECT_EQ(3, file[test::NodeInfoOffset(2, 13)]);
        EXPECT_EQ(6, file[test::NodeInfoOffset(2, 14)]);

        RestoreNodeInfo(a.s.board);
        // Comparing the whole file also shows that the records of nodes 1, 3 and 4 came through
        // unchanged.
        EXPECT_EQ(boardFile(3, c.restored, 1, 0x11), inst.read("BOARD/NODEINFO.DAT"));
    }
}

TEST(NodeInfo, EmptyFileIsLeftAlone) {
    Installation inst;  // NODEINFO.DAT of 0 bytes
    TestNode a(inst, 2);
    a.open();
    EXPECT_FALSE(a.s.board.nodeInfo.NodeInfoAvailable);
    EXPECT_EQ(0u, a.s.board.nodeInfo.NodeFlags);
    WriteBoardByte(a.s.board, 2, BoardField::PageState, 2);
    RestoreNodeInfo(a.s.board);
    EXPECT_EQ(0u, inst.read("BOARD/NODEINFO.DAT").size());
    EXPECT_EQ(0, ReadBoardByte(a.s.board, 2, BoardField::Status));
}

// The board's file may describe fewer nodes than the chat has; it is never grown.
TEST(NodeInfo, FileTooShortForTheNodeIsNotGrown) {
    const std::string shortFile(static_cast<size_t>(NodeInfoSize(2)), '\x05');
    Installation inst(Installation::Options{.nodeInfoBytes = -1});
    inst.write("BOARD/NODEINFO.DAT", shortFile);
    TestNode a(inst, 4);
    a.open();
    EXPECT_TRUE(a.s.board.nodeInfo.NodeInfoAvailable);
    // Every byte of the file is 5, so flags taken from it would be 0x05050505; 0 means node 4's
    // lay past the end.
    EXPECT_EQ(0u, a.s.board.nodeInfo.NodeFlags);
    RestoreNodeInfo(a.s.board);
    WriteBoardFlags(a.s.board, 3, 1);
    EXPECT_EQ(shortFile, inst.read("BOARD/NODEINFO.DAT"));
    // Node 2's fields are inside and can be used; numbers outside 1..MaxNodes are not.
    WriteBoardByte(a.s.board, 2, BoardField::PageState, 2);
    EXPECT_EQ(2, ReadBoardByte(a.s.board, 2, BoardField::PageState));
    EXPECT_EQ(0, ReadBoardByte(a.s.board, 0, BoardField::PageState));
    EXPECT_EQ(0, ReadBoardByte(a.s.board, 9, BoardField::PageState));
}

TEST(NodeInfo, BoardCallerNameIsCutToItsField) {
    Installation inst(Installation::Options{.nodeInfoBytes = NodeInfoSize(4)});
    TestNode a(inst, 1);
    a.open();
    struct Case {
        uint8_t length;
        std::string want;
    };
    const std::string chars = "Zed Zimmer" + std::string(15, 'x');  // the 25 characters
    // The field is a length byte followed by 25 characters. Length 3 gives "Zed", while 200
    // exceeds the field and must stop at 25 instead of running into the bytes behind it.
    for (const Case& c : {Case{0, ""}, Case{3, "Zed"}, Case{25, chars}, Case{200, chars}}) {
        SCOPED_TRACE(int(c.length));
        std::string field = std::string(1, static_cast<char>(c.length)) + chars;
        std::string file = inst.read("BOARD/NODEINFO.DAT");
        file.replace(static_cast<size_t>(test::NodeInfoOffset(3, 16)), field.size(), field);
        inst.write("BOARD/NODEINFO.DAT", file);
        EXPECT_EQ(c.want, BoardCallerName(a.s.board, 3));
    }
}

}  // namespace
}  // namespace mx
