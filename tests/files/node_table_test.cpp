#include "files/node_table.h"

#include <gtest/gtest.h>

#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

std::string bytesOf(const NodeBytes& b) { return std::string(b.begin(), b.end()); }

TEST(NodeRecordCodec, GoldenBytes) {
    NodeRecord r;
    r.Active = 1;
    r.RealName = "Ann Smith";
    r.Handle = "Annie";
    r.Gender = 'F';
    r.Room = 0x0102;
    const std::string want = std::string("\x00\x01\x00", 3) + "Ann Smith                " +
                             "Annie           " + "F" + "\x02\x01" + std::string(17, ' ');
    ASSERT_EQ(64u, want.size());
    EXPECT_EQ(want, bytesOf(Encode(r)));

    r.Room = -2;  // signed little-endian
    NodeBytes b = Encode(r);
    EXPECT_EQ(0xFE, b[45]);
    EXPECT_EQ(0xFF, b[46]);
    NodeRecord back = DecodeNode(b);
    EXPECT_EQ(-2, back.Room);
    EXPECT_EQ("Annie           ", back.Handle);
    EXPECT_EQ('F', back.Gender);
    EXPECT_EQ(std::string(17, ' '), back.Spare);
}

// The file of a fresh installation and what entering, writing and clearing leave in it.
TEST(NodeTable, EmptyFileIsFilledThenEnteredWrittenAndCleared) {
    Installation inst;  // 4 nodes
    TestNode a(inst, 2, "Ann Smith");
    inst.write("RAM/MURMURIX.DTA", "");  // length 0, as a sysop leaves it
    a.open();
    std::string table = inst.read("RAM/MURMURIX.DTA");
    ASSERT_EQ(4u * 64, table.size());
    EXPECT_EQ(std::string(64, '\0'), table.substr(0, 64));  // node 1 free: zero bytes
    EXPECT_EQ(std::string(128, '\0'), table.substr(128));   // nodes 3, 4
    NodeRecord me = DecodeNode([&] {
        NodeBytes b{};
        std::copy_n(table.begin() + 64, 64, b.begin());
        return b;
    }());
    EXPECT_EQ(1, me.Active);
    EXPECT_EQ("New.User", Trim(me.Handle));

    NodeRecord r = a.s.MyNode;
    r.Handle = "Annie";
    r.Room = 3;
    r.Busy = 1;  // never written: the complete record always releases the mark
    WriteNode(a.s.board, 2, r);
    r.Busy = 0;
    EXPECT_EQ(bytesOf(Encode(r)), inst.read("RAM/MURMURIX.DTA").substr(64, 64));
    EXPECT_EQ("Annie", NodeHandle(a.s.board, 2));

    ClearNode(a.s.board, 2);
    const std::string cleared = std::string(3, '\0') + std::string(41, ' ') + " " +
                                std::string(2, '\0') + std::string(17, ' ');
    EXPECT_EQ(cleared, inst.read("RAM/MURMURIX.DTA").substr(64, 64));
    EXPECT_EQ("", NodeHandle(a.s.board, 2));
    EXPECT_EQ(" ", NodeGender(a.s.board, 2));
    EXPECT_EQ(" ", NodeGender(a.s.board, 1));  // never written: zero bytes read as blank
    EXPECT_EQ("", NodeHandle(a.s.board, 1));
}

// A table with the given handles on nodes 1, 2, ... written by one node.
struct Nodes {
    explicit Nodes(const std::vector<std::string>& handles,
                   const std::vector<std::string>& names = {})
        : inst(Installation::Options{.maxNodes = 6}), node(inst, 6) {
        node.open();
        ClearNode(node.s.board, 6);
        for (size_t i = 0; i < handles.size(); ++i) {
            NodeRecord r;
            r.Active = 1;
            r.Handle = handles[i];
            r.RealName = i < names.size() ? names[i] : "";
            WriteNode(node.s.board, static_cast<int>(i + 1), r);
        }
    }
    Board& b() { return node.s.board; }
    Installation inst;
    TestNode node;
};

TEST(FindNodeByHandle, PrefixesAndAmbiguity) {
    struct Case {
        std::vector<std::string> handles;
        std::string text;
        int want;
    };
    const Case cases[] = {
        {{"BOBBY", "BOB"}, "bob", 2},             // the exact match wins
        {{"BOBBY", "BOBCAT", "BOB"}, "BOB", -2},  // two prefixes seen first
        {{"BOB", "BOBBY"}, "Bob", 1},             // exact before any other prefix
        {{"Ann", "Zed"}, " an ", 1},              // a single prefix, trimmed and any case
        {{"Ann", "Zed"}, "", -1},
        {{"Ann", "Zed"}, "Annabel", -1},  // longer than every handle
        {{"Ann", "Zed"}, "Bob", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        Nodes nodes(c.handles);
        EXPECT_EQ(c.want, FindNodeByHandle(nodes.b(), c.text));
    }
}

TEST(FindNode, NameOrHandleAndNeverBlanks) {
    Nodes nodes({"Annie", "Bo"}, {"Ann Smith", "Bob Jones"});
    EXPECT_EQ(-1, FindNode(nodes.b(), "", ""));  // blank records match nothing
    EXPECT_EQ(-1, FindNode(nodes.b(), "  ", " "));
    EXPECT_EQ(2, FindNode(nodes.b(), "bob jones", ""));
    EXPECT_EQ(1, FindNode(nodes.b(), "", "ANNIE"));
    EXPECT_EQ(2, FindNode(nodes.b(), "Nobody", "bo"));
    EXPECT_EQ(-1, FindNode(nodes.b(), "Nobody", "b"));  // whole names only
}

TEST(ReadNode, BusyRecordIsReturnedAfterItsWait) {
    Installation inst;
    TestNode a(inst, 1);
    a.open();
    NodeRecord r;
    r.Active = 1;
    r.Handle = "Stuck";
    NodeBytes b = Encode(r);
    b[0] = 1;  // its writer stopped between the two writes
    std::string table = inst.read("RAM/MURMURIX.DTA");
    table.replace(64, 64, bytesOf(b));
    inst.write("RAM/MURMURIX.DTA", table);

    const uint32_t before = a.clock()->ticks;
    NodeRecord got;
    got = ReadNode(a.s.board, 2);
    EXPECT_GE(ElapsedTicks(a.clock()->ticks, before), 18);
    EXPECT_EQ(1, got.Busy);
    EXPECT_EQ("Stuck", Trim(got.Handle));

    // A clear record is read at once.
    const uint32_t again = a.clock()->ticks;
    got = ReadNode(a.s.board, 1);
    EXPECT_EQ(0, ElapsedTicks(a.clock()->ticks, again));
}

// Numbers outside the table and files another program cut short or filled with garbage.
TEST(NodeTable, OutOfRangeTruncatedAndGarbage) {
    Installation inst;
    TestNode a(inst, 1);
    a.open();
    for (int n : {0, -1, 5, 32767}) {
        SCOPED_TRACE(n);
        NodeRecord r;
        r.Handle = "junk";
        r = ReadNode(a.s.board, n);
        EXPECT_EQ(0, r.Active);
        WriteNode(a.s.board, n, a.s.MyNode);
        EXPECT_EQ("", NodeHandle(a.s.board, n));
    }
    EXPECT_EQ(4u * 64, inst.read("RAM/MURMURIX.DTA").size());  // never grown

    std::string garbage;
    for (int i = 0; i < 4 * 64; ++i) garbage += static_cast<char>((i * 73 + 11) & 0xFF);
    for (size_t cut : {size_t{0}, size_t{1}, size_t{100}, size_t{191}, garbage.size()}) {
        SCOPED_TRACE(cut);
        inst.write("RAM/MURMURIX.DTA", garbage.substr(0, cut));
        NodeRecord r;
        for (int n = 1; n <= 4; ++n) {
            r = ReadNode(a.s.board, n);
            if (static_cast<size_t>(n - 1) * 64 >= cut) {
                EXPECT_EQ(0, r.Active) << n;  // past the end: free
            }
        }
        EXPECT_GE(FindNodeByHandle(a.s.board, "zz"), -2);
        EXPECT_GE(FindNode(a.s.board, "zz", "zz"), -1);
        NodeGender(a.s.board, 4);
    }
}

}  // namespace
}  // namespace mx
