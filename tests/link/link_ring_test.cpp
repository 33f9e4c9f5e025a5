// The link's node among callers on one installation: what it takes from the ring for the
// channel, what it writes into the ring, and how the callers see it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/program_node.h"
#include "files/public_traffic.h"
#include "link/link_node.h"
#include "link/ring_writer.h"
#include "link/wire_format.h"
#include "support/chat_node.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using test::Settle;
using test::TestBoard;
using test::TestNode;

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

Installation::Options withLinkTexts() {
    Installation::Options o;
    o.generatedTexts = 220;  // the link's texts are numbered past 200
    return o;
}

// Ann (node 1) and Bob (node 2) in the chat; the link holds node 4 for "#mx".
class LinkRing : public ::testing::Test {
protected:
    LinkRing()
        : inst(withLinkTexts()),
          link(inst),
          ann(inst, 1, "Ann Smith", "Ann", 'F', link.clock()),
          bob(inst, 2, "Bob Jones", "Bob", 'M', link.clock()) {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        OpenLinkFiles(link.board);
        ASSERT_EQ("", EnterLinkNode(link.board, 4, "#mx"));
        ann.enter();
        bob.enter();
        settle();
    }

    void settle() { Settle({&ann, &bob}); }
    void say(ChatNode& n, const std::string& keys) {
        n.type(keys);
        settle();
    }
    // What the link would say in the channel for the ring's new messages.
    std::vector<std::string> channelLines() {
        std::vector<std::string> lines;
        while (linkRing.MessagePending() > 0) {
            const std::optional<MessageRecord> m = linkRing.ReadNextMessage();
            auto traffic = PublicMainTraffic(*m, link.board.Node);
            if (!traffic) continue;
            auto line = ChannelLineFor(*traffic, "ALPHA");
            if (line) lines.push_back((line->notice ? "NOTICE " : "") + line->text);
        }
        return lines;
    }

    Installation inst;
    TestBoard link;
    RingReader linkRing{link.board};
    ChatNode ann, bob;
};

TEST_F(LinkRing, CallersSeeTheLinkAndAreToldThatMainIsLinked) {
    const NodeRecord record = ReadNode(link.board, 4);
    EXPECT_TRUE(IsLinkNode(record));
    EXPECT_EQ(4, FindLinkNode(ann.s.board));
    // The users list names the link by its channel, and a caller entering is told.
    EXPECT_TRUE(ann.screen().Contains("#mx[210]")) << ann.screen().HistoryText();
    EXPECT_TRUE(bob.screen().Contains("[211]")) << bob.screen().HistoryText();
}

TEST_F(LinkRing, OnlyPublicMainTrafficGoesToTheChannel) {
    channelLines();  // the entries so far
    say(ann, "hello everyone\r");
    say(ann, "/bob just for you\r");  // a whisper
    say(bob, "/j\r");                 // Bob opens his own room ...
    say(bob, "room talk\r");          // ... and talks there
    say(bob, "/j main\r");
    say(bob, "/q\r");
    EXPECT_EQ(
        (std::vector<std::string>{"<Ann@ALPHA> hello everyone", "NOTICE Bob@ALPHA left MAIN",
                                  "NOTICE Bob@ALPHA entered MAIN", "NOTICE Bob@ALPHA left MAIN"}),
        channelLines());
}

TEST_F(LinkRing, RemoteLinesAreShownOnEveryNodeNamedAndSplit) {
    std::string text;
    for (int i = 0; text.size() < 400; ++i) text.append("w").append(std::to_string(i)).append(" ");
    channelLines();  // the entries so far
    WriteRemoteSpeech(link.board, RemoteSpeech{"carol", "", text, false});
    WriteRemoteSpeech(link.board, RemoteSpeech{"Bob", "BETA", "Bob/BETA waves", true});
    settle();
    for (ChatNode* n : {&ann, &bob}) {
        std::string seen = n->screen().HistoryText();
        std::erase(seen, '\n');  // a part and its mark may wrap at the screen's edge
        // Seven parts, each behind the speaker's ring name; all but the last continued.
        EXPECT_EQ(7, occurrences(seen, "[49]carol/IRC")) << seen;
        EXPECT_EQ(6, occurrences(seen, "[59]")) << seen;
        EXPECT_NE(std::string::npos, seen.find("w0 w1 w2")) << seen;
        EXPECT_NE(std::string::npos, seen.find(text.substr(text.size() - 12, 11))) << seen;
        EXPECT_EQ(1, occurrences(seen, "[39]Bob/BETA waves")) << seen;
    }
    // The link never reads its own lines back for the channel.
    EXPECT_TRUE(channelLines().empty());
}

TEST(LinkNode, RefusesANodeInUseOrOutsideTheInstallation) {
    Installation inst;
    TestNode caller(inst, 4, "Ann Smith");
    caller.open();  // a caller holds node 4
    TestBoard link(inst, caller.clock());
    OpenLinkFiles(link.board);
    EXPECT_NE(std::string::npos, EnterLinkNode(link.board, 4, "#mx").find("node 4 is in use"));
    EXPECT_NE(std::string::npos, EnterLinkNode(link.board, 5, "#mx").find("not a node"));
    EXPECT_EQ(4, DefaultProgramNode(link.board));
    EXPECT_EQ("", EnterLinkNode(link.board, 3, "#mx"));
    LeaveLinkNode(link.board, "#mx");
    EXPECT_FALSE(ReadNode(caller.s.board, 3).InChat());
}

}  // namespace
}  // namespace mx
