// The chat network in the door: the link's state under its users-list line, the linked
// boards' callers and the channel's IRC users after the local callers, and the sysop's /LINK.
#include "features/link_view.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "features/user_lists.h"
#include "files/link_state.h"
#include "files/net_presence.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Has;
using test::Installation;

constexpr int kLink = 4;
// A fixed time for the fake clock, so that ages come out exact: a state since kNow - 125 is 125
// seconds old and is shown as 2 min.
constexpr uint32_t kNow = 1800000000;

class Network : public ::testing::Test {
protected:
    // Static because the initializer of inst calls it while the fixture is still being built. Four
    // nodes make room for the link on node 4, and the generated texts must reach past 328, the
    // highest number expected below.
    static Installation::Options options() {
        Installation::Options o;
        o.maxNodes = 4;
        o.generatedTexts = 330;
        return o;
    }
    // Entering comes first because it opens the shared files that the later writes need. The mark
    // in Spare is what distinguishes node 4 from a caller's node; the link itself is played by the
    // tests, which write its state and presence records directly.
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Ann Smith", "Ann", 'F'}}));
        ann.enter();
        ann.platform.fakeClock().unixSeconds = kNow;
        NodeRecord link;
        link.Active = 1;
        link.Handle = PadTo("#mx", 16);
        link.Spare = PadTo(kLinkNodeMark, 17);
        WriteNode(ann.s.board, kLink, link);
        OpenLinkStates(ann.s.board);
        OpenNetPresence(ann.s.board);
        ann.out();
    }
    void state(const LinkState& st) { WriteLinkState(ann.s.board, kLink, st); }
    void presence(const NetPresence& p) { WriteNetPresence(ann.s.board, kLink, p); }
    std::string users() {
        ListUsers(ann.s);
        return ann.out();
    }

    Installation inst{options()};
    FeatureNode ann{inst, 1, "Ann Smith"};
};

TEST_F(Network, UsersShowTheLinkStateAndTheNetworksCallers) {
    LinkState up;
    up.Phase = LinkPhase::Joined;
    up.Since = kNow - 300;
    up.Nick = "ALPHA";
    up.Server = "irc.example port 6697 (TLSv1.3)";
    up.Channel = "#mx";
    state(up);
    NetPresence p;
    // Two callers of one board share a line, joined by text 73. The kNetNobody entry stands for a
    // board that is linked but has no callers, which shows as text 307 instead of a name.
    p.Present = {{NetKind::Caller, "BETA", "Bea", 0},
                 {NetKind::Caller, "BETA", "Bob", 0},
                 {NetKind::Caller, "GAMMA", std::string(kNetNobody), 0},
                 {NetKind::IrcUser, "", "carol", 0}};
    presence(p);
    const std::string shown = users();
    EXPECT_TRUE(Has(shown, "[300]ALPHA[301]irc.example port 6697 (TLSv1.3)[302]#mx")) << shown;
    EXPECT_TRUE(Has(shown, "[306]BETABea[73]Bob\r\n")) << shown;
    EXPECT_TRUE(Has(shown, "[306]GAMMA[307]")) << shown;
    EXPECT_TRUE(Has(shown, "[308]#mxcarol\r\n")) << shown;

    // Down: since when and why; the lists are gone with the link's connection.
    LinkState down = up;
    down.Phase = LinkPhase::Down;
    down.Since = kNow - 125;
    down.LastError = "Connection refused";
    state(down);
    presence({});
    const std::string after = users();
    EXPECT_TRUE(Has(after, "[304]2 min[305]Connection refused")) << after;
    EXPECT_FALSE(Has(after, "[306]")) << after;
}

TEST_F(Network, WhatAnotherProcessWroteIsShownAsPlainText) {
    LinkState st;
    st.Phase = LinkPhase::Down;
    st.LastError = "the server said: @0C@@CLS@ bye\x01";
    state(st);
    // The record is encoded with a harmless name and then changed byte by byte, so the file holds
    // what a different writer could have left there. The first entry starts at byte 192 with its
    // name 9 bytes in, and the next entry starts 48 bytes later.
    NetPresenceBytes bytes = Encode(NetPresence{{{NetKind::Caller, "BETA", "x", 0}}, 0, 0, {}});
    // A name with a colour code, a control byte and a space, and an entry of no known kind.
    const std::string hostile = "@0C@\x07 e";
    for (size_t i = 0; i < hostile.size(); ++i) bytes[192 + 9 + i] = uint8_t(hostile[i]);
    bytes[2] = 2;
    bytes[192 + 48] = 9;
    // Each node has 4096 bytes in the file, counted from node 1, so the record of node 4 starts at
    // 3 * 4096 = 12288.
    ann.s.board.files.netPresence.WriteAt(
        (kLink - 1) * 4096, std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
    const std::string shown = users();
    EXPECT_TRUE(Has(shown, "(at)0C(at)(at)CLS(at) bye?")) << shown;
    // In a name each unfit character becomes one question mark, the space included, so the seven
    // characters keep their number. In the error text above, an at sign is spelled out as (at)
    // instead and spaces stay.
    EXPECT_TRUE(Has(shown, "[306]BETA?0C???e\r\n")) << shown;
    EXPECT_FALSE(Has(shown, "@0C@")) << shown;
}

TEST_F(Network, TheTopicIsShownOnEntryAsPlainText) {
    // No presence has been written yet, so there is no topic, and then not even the line for it is
    // sent.
    ShowNetTopic(ann.s, kLink);
    EXPECT_EQ("", ann.out());
    NetPresence p;
    p.Topic = "Friday night chat";
    presence(p);
    ShowNetTopic(ann.s, kLink);
    EXPECT_EQ("[325]Friday night chat\r\n", ann.out());
}

TEST_F(Network, LinkCommandShowsQueueAndLastErrorAndAStaleRecord) {
    LinkState st;
    st.Phase = LinkPhase::Connecting;
    // An age below a minute is given in seconds, here 30 s.
    st.Since = kNow - 30;
    st.Server = "irc.example port 6667";
    st.Channel = "#mx";
    st.Queued = 17;
    st.LastError = "cannot join #mx: Cannot join channel (+k)";
    state(st);
    ShowLinks(ann.s);
    std::string shown = ann.out();
    EXPECT_TRUE(Has(shown, "[311]4[313]")) << shown;
    EXPECT_TRUE(Has(shown, "[328]30 s")) << shown;
    EXPECT_TRUE(Has(shown, "[317]17")) << shown;
    EXPECT_TRUE(Has(shown, "[318]cannot join #mx: Cannot join channel (+k)")) << shown;
    // Text 320 marks a stale record. It must be absent while node 4 is still active in the node
    // table, and appears once that node is cleared although the state record is unchanged.
    EXPECT_FALSE(Has(shown, "[320]")) << shown;

    ClearNode(ann.s.board, kLink);  // the link was killed: its record stays, its node does not
    ShowLinks(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[320]"));
    // A default state overwrites the stale one, which leaves no link to report and gives text 319.
    state(LinkState{});
    ShowLinks(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[319]"));
}

}  // namespace
}  // namespace mx
