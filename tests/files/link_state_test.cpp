/*
 * Checks the fixed-size binary record through which one node tells others the state of its link.
 * The first test pins the byte offsets that Encode writes and takes the record back through
 * DecodeLinkState. The second passes records through the shared file between two boards of one
 * installation, each of which calls OpenLinkStates before its reads or writes can have an effect.
 */
#include "files/link_state.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

TEST(LinkState, GoldenBytes) {
    LinkState r;
    r.Phase = LinkPhase::Down;
    r.Since = 0x01020304;
    r.Nick = "ALPHA";
    r.Server = "irc.example.net port 6697";
    r.Channel = "#bbs";
    r.Queued = 7;
    r.LastError = "Closing link";
    r.Updated = 0x0A0B0C0D;
    const LinkStateBytes b = Encode(r);
    EXPECT_EQ(0, b[0]);
    EXPECT_EQ(3, b[1]);
    // Numbers are stored low byte first, so 0x01020304 lies in the record as 4, 3, 2, 1.
    EXPECT_EQ((std::array<uint8_t, 4>{4, 3, 2, 1}),
              (std::array<uint8_t, 4>{b[2], b[3], b[4], b[5]}));
    EXPECT_EQ("ALPHA", std::string(b.begin() + 6, b.begin() + 11));
    // Short text is filled with blanks: the five letters of ALPHA take bytes 6 to 10.
    EXPECT_EQ(' ', b[11]);
    EXPECT_EQ('i', b[38]);
    EXPECT_EQ('#', b[102]);
    EXPECT_EQ(7, b[134]);
    EXPECT_EQ('C', b[138]);
    EXPECT_EQ((std::array<uint8_t, 4>{0x0D, 0x0C, 0x0B, 0x0A}),
              (std::array<uint8_t, 4>{b[218], b[219], b[220], b[221]}));
    EXPECT_TRUE(std::all_of(b.begin() + 222, b.end(), [](uint8_t v) { return v == 0; }));

    const LinkState back = DecodeLinkState(b);
    EXPECT_EQ(LinkPhase::Down, back.Phase);
    EXPECT_EQ("ALPHA", Trim(back.Nick));
    EXPECT_EQ("Closing link", Trim(back.LastError));
    EXPECT_EQ(0x0A0B0C0Du, back.Updated);
    LinkStateBytes odd{};
    odd[1] = 200;  // a phase no version writes claims nothing
    EXPECT_EQ(LinkPhase::None, DecodeLinkState(odd).Phase);
}

TEST(LinkState, OnlyARecordWrittenNamesALink) {
    test::Installation inst;
    test::TestBoard link(inst), reader(inst, link.clock());
    EXPECT_EQ(LinkPhase::None, ReadLinkState(reader.board, 4).Phase);  // not open: no link
    OpenLinkStates(link.board);
    OpenLinkStates(reader.board);
    EXPECT_EQ(LinkPhase::None, ReadLinkState(reader.board, 4).Phase);  // never written
    LinkState joined;
    joined.Phase = LinkPhase::Joined;
    joined.Nick = "ALPHA";
    WriteLinkState(link.board, 4, joined);
    WriteLinkState(link.board, 9, joined);  // not a node of this installation: nothing
    EXPECT_EQ(LinkPhase::Joined, ReadLinkState(reader.board, 4).Phase);
    EXPECT_EQ("ALPHA", Trim(ReadLinkState(reader.board, 4).Nick));
    EXPECT_EQ(LinkPhase::None, ReadLinkState(reader.board, 3).Phase);
    // Four records of 256 bytes, so the write for node 9 did not lengthen the file.
    EXPECT_EQ(static_cast<size_t>(4 * 256), inst.read("RAM/MURMURIX.LNK").size());
}

}  // namespace
}  // namespace mx
