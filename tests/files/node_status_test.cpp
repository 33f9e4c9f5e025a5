/*
 * Pins down the 64-byte status record a node publishes about its visit: its exact bytes, which
 * changes make two records count as different, and which node numbers have a record at all. Encode
 * and DecodeNodeStatus are checked against a fixed byte array, SameAs on records in memory, and
 * the file through two boards on one installation, one writing and the other reading. Each board
 * calls OpenNodeStatus before its records can be used.
 */
#include "files/node_status.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

TEST(NodeStatus, GoldenBytes) {
    NodeStatus r;
    r.InChat = true;
    r.EnteredAt = 0x01020304;
    r.LastKeyAt = 0x05060708;
    r.TimeEndsAt = 0x090A0B0C;
    r.Updated = 0x0D0E0F10;
    r.Connection = StatusConnection::Telnet;
    r.Utf8 = true;
    r.RealName = "ANN SMITH";
    const NodeStatusBytes b = Encode(r);
    // Times are little-endian, so 0x01020304 is stored as 4, 3, 2, 1 from byte 2. The connection
    // is byte 18, the UTF-8 mark byte 19, the name fills bytes 20 to 44 padded with blanks, and
    // the rest is zero.
    const NodeStatusBytes want = {
        0,    1,    4,   3,   2,   1,   8,   7,   6,   5,   0x0C, 0x0B, 0x0A, 9,   0x10, 0x0F,
        0x0E, 0x0D, 3,   1,   'A', 'N', 'N', ' ', 'S', 'M', 'I',  'T',  'H',  ' ', ' ',  ' ',
        ' ',  ' ',  ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ', ' ',  ' ',  ' ',  0,   0,    0,
        0,    0,    0,   0,   0,   0,   0,   0,   0,   0,   0,    0,    0,    0,   0,    0,
    };
    EXPECT_EQ(want, b);

    const NodeStatus back = DecodeNodeStatus(b);
    EXPECT_TRUE(back.InChat);
    EXPECT_EQ(0x05060708u, back.LastKeyAt);
    EXPECT_EQ(0x090A0B0Cu, back.TimeEndsAt);
    EXPECT_EQ(StatusConnection::Telnet, back.Connection);
    EXPECT_TRUE(back.Utf8);
    EXPECT_EQ("ANN SMITH", Trim(back.RealName));

    NodeStatusBytes odd{};
    odd[1] = 7;    // not 1: not in the chat
    odd[18] = 99;  // a kind no version writes
    odd[19] = 2;
    EXPECT_FALSE(DecodeNodeStatus(odd).InChat);
    EXPECT_EQ(StatusConnection::Unknown, DecodeNodeStatus(odd).Connection);
    EXPECT_FALSE(DecodeNodeStatus(odd).Utf8);
}

TEST(NodeStatus, SameVisitWithinTheIdleStep) {
    NodeStatus a;
    a.InChat = true;
    a.EnteredAt = 100;
    a.LastKeyAt = 200;
    a.TimeEndsAt = 4000;
    NodeStatus b = a;
    // Updated takes no part in the comparison, a last key less than kIdleStepSeconds later is
    // still the same, and so is an end time one second off. A full idle step, below, is a
    // difference.
    b.Updated = 999;
    b.LastKeyAt = 200 + kIdleStepSeconds - 1;
    b.TimeEndsAt = 4001;
    EXPECT_TRUE(a.SameAs(b));
    b.LastKeyAt = 200 + kIdleStepSeconds;
    EXPECT_FALSE(a.SameAs(b));
    b = a;
    b.TimeEndsAt = 4000 + 5 * 60;  // five minutes given
    EXPECT_FALSE(a.SameAs(b));
    b = a;
    b.Utf8 = true;
    EXPECT_FALSE(a.SameAs(b));
}

TEST(NodeStatus, RecordsOfNodesOnly) {
    test::Installation inst;
    test::TestBoard node(inst), reader(inst, node.clock());
    EXPECT_FALSE(ReadNodeStatus(reader.board, 2).InChat);  // not open
    OpenNodeStatus(node.board);
    OpenNodeStatus(reader.board);
    NodeStatus s;
    s.InChat = true;
    s.RealName = "BOB";
    WriteNodeStatus(node.board, 2, s);
    WriteNodeStatus(node.board, 5, s);  // no node of this installation: nothing
    EXPECT_TRUE(ReadNodeStatus(reader.board, 2).InChat);
    EXPECT_FALSE(ReadNodeStatus(reader.board, 1).InChat);
    EXPECT_FALSE(ReadNodeStatus(reader.board, 0).InChat);
    // Writing node 2 made the file just long enough for two records, with node 1's reading as not
    // in the chat. Node 5's write added nothing.
    EXPECT_EQ(static_cast<size_t>(2 * 64), inst.read("RAM/MURMURIX.NST").size());
}

}  // namespace
}  // namespace mx
