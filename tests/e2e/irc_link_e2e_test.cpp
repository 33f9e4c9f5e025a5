// Two boards linked through a chat network: ngircd on a loopback port, two installations
// with two callers each and a murmurix-link each, and a plain IRC user in the channel.  What
// the callers see is read from their terminals; what the IRC user sees from the protocol.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/screen_checks.h"
#include "files/link_state.h"
#include "support/board_installation.h"
#include "support/irc_server.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::IrcPeer;
using test::IrcServer;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;

constexpr const char* kChannel = "#mx";

struct Board {
    std::string tag;
    std::string peers;  // the other boards' links
    BoardInstallation install{{.maxMsg = 200, .simpleTimeOut = 60}};
    std::unique_ptr<PtyNode> link;
    std::unique_ptr<PtyNode> node1, node2;

    PtyNode::Options linkOptions(int port) const {
        std::vector<std::string> more = {"--peer", peers};
        // The key the boards' sysops share proves each link to the others.
        if (!peers.empty()) more.insert(more.end(), {"--peer-key-file", install.PeerKeyFile()});
        PtyNode::Options o = install.LinkOptions(port, kChannel, tag, std::move(more));
        o.cols = 200;  // a log line is one screen line
        return o;
    }
};

int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// What a caller's terminal has shown, its lines joined without their breaks (a long line
// wraps at the screen's edge).
std::string seen(const PtyNode& node) {
    std::string all;
    for (const std::string& line : node.Screen().History()) all += line;
    return all;
}

// The link's own record in MURMURIX.LNK (the link holds the last node) counts no line
// waiting within a few seconds.
bool queueEmpties(const Board& board) {
    const int node = 4;  // maxNodes of the installations
    const auto until = std::chrono::steady_clock::now() + 5s;
    do {
        std::ifstream file(board.install.RamDir() + "/MURMURIX.LNK", std::ios::binary);
        LinkStateBytes bytes{};
        file.seekg((node - 1) * static_cast<std::streamoff>(bytes.size()));
        if (file.read(reinterpret_cast<char*>(bytes.data()), bytes.size())) {
            const LinkState state = DecodeLinkState(bytes);
            if (state.Phase == LinkPhase::Joined && state.Queued == 0) return true;
        }
        std::this_thread::sleep_for(100ms);
    } while (std::chrono::steady_clock::now() < until);
    return false;
}

class IrcLink : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        MX_REQUIRE_TOOL(IrcServer::Installed(), "ngircd (the IRC server)", "ngircd");
        ASSERT_TRUE(irc.Start()) << irc.Why();
        a.tag = "ALPHA";
        a.peers = "BETA";
        b.tag = "BETA";
        b.peers = "ALPHA";
        setUp(a, {"ANN SMITH", "Ann", 'F'}, {"ABE KING", "Abe", 'M'});
        setUp(b, {"BEA LANE", "Bea", 'F'}, {"BOB JONES", "Bob", 'M'});
        for (Board* board : {&a, &b}) {
            ASSERT_TRUE(board->install.Ready()) << board->install.Problem();
            board->link = std::make_unique<PtyNode>(board->linkOptions(irc.Port()));
            ASSERT_TRUE(Shows(*board->link, "in #mx as " + board->tag, 20s));
        }
        ASSERT_TRUE(carol.Join(irc.Port(), "carol", kChannel));
        for (Board* board : {&a, &b}) {
            board->node1 = board->install.Start(1);
            ASSERT_TRUE(ReachesPrompt(*board->node1));
            board->node2 = board->install.Start(2);
            ASSERT_TRUE(ReachesPrompt(*board->node2));
        }
    }

    struct Caller {
        const char* realName;
        const char* handle;
        char gender;
    };
    static void setUp(Board& board, Caller one, Caller two) {
        board.install.SetConfigLine(8, "OFF");   // CussBuffer
        board.install.SetConfigLine(16, "OFF");  // GenderColor
        board.install.AddUser(one.realName, one.handle, one.gender);
        board.install.AddUser(two.realName, two.handle, two.gender);
        board.install.AddCaller(1, one.realName);
        board.install.AddCaller(2, two.realName);
    }

    std::vector<PtyNode*> allNodes() {
        return {a.node1.get(), a.node2.get(), b.node1.get(), b.node2.get()};
    }

    IrcServer irc;
    Board a, b;
    IrcPeer carol;
};

TEST_F(IrcLink, BoardsAndAPlainIrcUserTalkThroughTheChannel) {
    // Callers are told on entry that MAIN is linked, and see the link in the users list.
    EXPECT_TRUE(Shows(*a.node1, "MAIN is linked to a chat network"));
    EXPECT_TRUE(Shows(*b.node2, "#mx links MAIN to the chat network"));
    EXPECT_TRUE(carol.WaitFor("NOTICE #mx :Bob@BETA entered MAIN", 10s)) << carol.Received();

    // A line and an action on board A: on both nodes of B with A's speaker named, and in IRC.
    a.node1->Type("hello from alpha\r");
    for (PtyNode* n : {b.node1.get(), b.node2.get()})
        EXPECT_TRUE(Shows(*n, "Ann/ALPHA> hello from alpha"));
    EXPECT_TRUE(Shows(*a.node2, "Ann> hello from alpha"));
    EXPECT_TRUE(carol.WaitFor("PRIVMSG #mx :<Ann@ALPHA> hello from alpha\r\n", 10s))
        << carol.Received();
    a.node1->Type("cheer\r");
    for (PtyNode* n : {b.node1.get(), b.node2.get()})
        EXPECT_TRUE(Shows(*n, "Ann/ALPHA cheers wildly."));
    EXPECT_TRUE(
        carol.WaitFor("PRIVMSG #mx :\x01"
                      "ACTION Ann@ALPHA cheers wildly.\x01",
                      10s))
        << carol.Received();

    // The IRC user's line on all four nodes.
    carol.Say(kChannel, "hi from irc");
    for (PtyNode* n : allNodes()) EXPECT_TRUE(Shows(*n, "carol/IRC> hi from irc"));

    // A whisper and a line in a private room stay on board A.
    a.node1->Type("/abe psst secret\r");
    EXPECT_TRUE(Shows(*a.node2, "Ann whispers> psst secret"));
    a.node2->Type("/j\r");
    EXPECT_TRUE(Shows(*a.node2, "You enter Abe's room."));
    a.node2->Type("room secret words\r");
    a.node2->Type("/j main\r");
    a.node1->Type("marker after the secrets\r");
    EXPECT_TRUE(Shows(*b.node1, "Ann/ALPHA> marker after the secrets"));
    EXPECT_TRUE(carol.WaitFor("<Ann@ALPHA> marker after the secrets", 10s)) << carol.Received();
    // Once the server has taken them, the link's record (what /LINK and the web view show)
    // says that no line waits, also when nothing else happens after them.
    EXPECT_TRUE(queueEmpties(a)) << "the link's record still counts lines waiting";
    for (const char* secret : {"psst secret", "room secret words"}) {
        EXPECT_EQ(std::string::npos, carol.Received().find(secret)) << secret;
        EXPECT_EQ(std::string::npos, seen(*b.node1).find(secret)) << secret;
    }

    // Untrusted input: codes, a command word, byte 128's UTF-8 form and a long text arrive
    // as plain text, split into continued lines, nothing cut.
    std::string longText =
        "@0C@ /EVAC \xC3\x87"
        "a va";
    for (int i = 0; longText.size() < 400; ++i) longText += " word" + std::to_string(i);
    const std::string lastWord = longText.substr(longText.rfind(' ') + 1);
    carol.Say(kChannel, longText);
    for (PtyNode* n : allNodes()) {
        ASSERT_TRUE(Shows(*n, lastWord));
        const std::string shown = seen(*n);
        EXPECT_NE(std::string::npos, shown.find("carol/IRC> (at)0C(at) /EVAC Ca va word0"))
            << n->Screen().HistoryText();
        EXPECT_GE(occurrences(shown, "carol/IRC> "), 1 + 7);  // the earlier line and 7 parts
        for (int i = 0; longText.find(" word" + std::to_string(i) + " ") != std::string::npos; ++i)
            EXPECT_NE(std::string::npos, shown.find("word" + std::to_string(i))) << i;
        EXPECT_TRUE(n->Running());  // nobody was evacuated
    }

    // None of it twice: every line once on each screen, once in the channel.
    for (PtyNode* n : {b.node1.get(), b.node2.get()}) {
        const std::string shown = seen(*n);
        EXPECT_EQ(1, occurrences(shown, "Ann/ALPHA> hello from alpha"));
        EXPECT_EQ(1, occurrences(shown, "Ann/ALPHA cheers wildly."));
    }
    // (Abe, back in MAIN, is shown MAIN's recent lines again, each behind its age: those are
    // the recent lines, not the line arriving twice.)
    for (PtyNode* n : allNodes())
        EXPECT_EQ(1, occurrences(seen(*n), "carol/IRC> hi from irc") -
                         occurrences(seen(*n), "ago) carol/IRC> hi from irc"));
    EXPECT_EQ(1, carol.Count("<Ann@ALPHA> hello from alpha"));
    EXPECT_EQ(1, carol.Count("ACTION Ann@ALPHA cheers wildly."));
    // Board A never got its own lines back.
    EXPECT_EQ(0, occurrences(seen(*a.node2), "Ann/ALPHA"));
}

TEST_F(IrcLink, ALostServerIsRetriedAndTheQueuedLinesGoOnce) {
    a.node1->Type("before the outage\r");
    ASSERT_TRUE(Shows(*b.node1, "Ann/ALPHA> before the outage"));

    irc.Stop();
    for (PtyNode* n : {a.node1.get(), b.node1.get()})
        EXPECT_TRUE(Shows(*n, "The link to the chat network is down"));
    a.node1->Type("said while the link is down\r");
    EXPECT_TRUE(Shows(*a.node2, "Ann> said while the link is down"));

    // Board A's link is held until the channel has its listeners again, so that what it
    // delivers on its return has someone to reach.
    ASSERT_EQ(0, kill(a.link->Pid(), SIGSTOP));
    ASSERT_TRUE(irc.Restart()) << irc.Why();
    IrcPeer dave;
    ASSERT_TRUE(dave.Join(irc.Port(), "dave", kChannel));
    EXPECT_TRUE(Shows(*b.node1, "The link to the chat network is back.", 30s));
    ASSERT_EQ(0, kill(a.link->Pid(), SIGCONT));
    EXPECT_TRUE(Shows(*a.node1, "The link to the chat network is back.", 30s));

    for (PtyNode* n : {b.node1.get(), b.node2.get()})
        EXPECT_TRUE(Shows(*n, "Ann/ALPHA> said while the link is down", 30s));
    EXPECT_TRUE(dave.WaitFor("<Ann@ALPHA> said while the link is down", 10s)) << dave.Received();
    // And back to normal both ways.
    b.node2->Type("after the outage\r");
    EXPECT_TRUE(Shows(*a.node1, "Bob/BETA> after the outage"));
    EXPECT_TRUE(Shows(*b.node1, "Bob> after the outage"));
    EXPECT_TRUE(dave.WaitFor("<Bob@BETA> after the outage", 10s)) << dave.Received();

    for (PtyNode* n : {b.node1.get(), b.node2.get()}) {
        EXPECT_EQ(1, occurrences(seen(*n), "Ann/ALPHA> said while the link is down"));
        EXPECT_EQ(1, occurrences(seen(*n), "Ann/ALPHA> before the outage"));
    }
    EXPECT_EQ(1, dave.Count("said while the link is down"));
    // Dave came after the outage.  A server that reads at its flood pace (ircd-hybrid) may
    // have passed the line on without having confirmed it yet, and so gets it again: Dave
    // then sees it once, never more.
    EXPECT_LE(dave.Count("before the outage"), 1);
}

// A server that hangs takes the lines written to it without passing them on; killed and
// started again, it gets them from the link once more, and each arrives once.
TEST_F(IrcLink, AStoppedThenKilledServerLosesNoLine) {
    a.node1->Type("before the hang\r");
    ASSERT_TRUE(Shows(*b.node1, "Ann/ALPHA> before the hang"));
    ASSERT_EQ(0, kill(irc.Pid(), SIGSTOP));
    for (const char* line : {"hung one", "hung two", "hung three"})
        a.node1->Type(std::string(line) + "\r");
    ASSERT_TRUE(Shows(*a.node2, "Ann> hung three"));
    ASSERT_EQ(0, kill(irc.Pid(), SIGKILL));
    irc.Stop();
    ASSERT_TRUE(irc.Restart()) << irc.Why();
    for (const char* line : {"hung one", "hung two", "hung three"}) {
        EXPECT_TRUE(Shows(*b.node1, std::string("Ann/ALPHA> ") + line, 30s)) << a.link->Output();
        EXPECT_EQ(1, occurrences(seen(*b.node1), std::string("Ann/ALPHA> ") + line)) << line;
    }
    EXPECT_EQ(1, occurrences(seen(*b.node1), "Ann/ALPHA> before the hang"));
}

// A flood from the channel is held back with one notice; a burst from the board goes out
// paced, every line of it, without the server dropping the link.
TEST_F(IrcLink, FloodsAreLimitedBothWays) {
    IrcPeer dave;
    ASSERT_TRUE(dave.Join(irc.Port(), "dave", kChannel));
    std::string flood;
    for (int i = 1; i <= 20; ++i)
        flood.append("PRIVMSG #mx :flood line ").append(std::to_string(i)).append("\r\n");
    carol.Send(flood.substr(0, flood.size() - 2));
    // The server passes carol's lines on as it takes them; once dave has the last, the links
    // have it too, and dave's own line comes after it on every connection.
    ASSERT_TRUE(dave.WaitFor("flood line 20\r\n", 30s)) << dave.Received();
    dave.Say(kChannel, "after the flood");
    ASSERT_TRUE(Shows(*b.node1, "dave/IRC> after the flood", 30s));
    const std::string shown = seen(*b.node1);
    EXPECT_EQ(1, occurrences(shown, "Lines from carol arrive too fast; some of them are left out."))
        << b.node1->Screen().HistoryText();
    const int through = occurrences(shown, "carol/IRC> flood line ");
    EXPECT_GE(through, 10);  // the burst the limiter allows
    EXPECT_LT(through, 20);

    // Six lines typed at once on board A (twice the send burst) reach the channel, all of them,
    // in order.
    for (int i = 1; i <= 6; ++i) a.node1->Type("burst line " + std::to_string(i) + "\r");
    ASSERT_TRUE(carol.WaitFor("<Ann@ALPHA> burst line 6\r\n", 30s)) << carol.Received();
    size_t at = 0;
    for (int i = 1; i <= 6; ++i) {
        const std::string line = "<Ann@ALPHA> burst line " + std::to_string(i) + "\r\n";
        const size_t found = carol.Received().find(line, at);
        ASSERT_NE(std::string::npos, found) << line;
        at = found;
        EXPECT_EQ(1, carol.Count(line)) << line;
    }
    EXPECT_TRUE(a.link->Running());
    EXPECT_FALSE(a.link->Screen().Contains("next attempt")) << a.link->Output();
}

TEST_F(IrcLink, TheLinksNodeIsTakenOnceAndGivenBack) {
    // A second link on the same node is refused with one line.
    PtyNode second(a.linkOptions(irc.Port()));
    EXPECT_EQ(1, test::ExitCode(second));
    EXPECT_TRUE(second.Screen().Contains("node 4 is in use (#mx)")) << second.Output();
    EXPECT_TRUE(a.install.Node(4).Active == 1);

    // Stopped, the link leaves the chat as a node does, and its record is free.
    kill(a.link->Pid(), SIGTERM);
    EXPECT_EQ(0, test::ExitCode(*a.link));
    EXPECT_TRUE(Shows(*a.node1, "#mx has left the chat."));
    EXPECT_EQ(0, a.install.Node(4).Active);
    EXPECT_TRUE(carol.WaitFor("QUIT :", 10s)) << carol.Received();

    // Killed without its way out, the link's record is freed by the board's nodes like any
    // dead node's, once, and the node can be taken again.
    PtyNode third(a.linkOptions(irc.Port()));
    ASSERT_TRUE(third.WaitForText("in #mx as", 20s)) << third.Output();
    ASSERT_TRUE(Shows(*a.node1, "* #mx has entered the chat."));
    ASSERT_EQ(1, a.install.Node(4).Active);
    kill(third.Pid(), SIGKILL);
    EXPECT_TRUE(Shows(*a.node1, "#mx has lost the connection", 5s));
    EXPECT_TRUE(a.node1->WaitFor(
        [&](const test::VtermScreen&) { return a.install.Node(4).Active == 0; }, 5s));
    PtyNode fourth(a.linkOptions(irc.Port()));
    EXPECT_TRUE(fourth.WaitForText("in #mx as", 20s)) << fourth.Output();
    EXPECT_EQ(1, a.install.Node(4).Active);
}

// A network that requires TLS: the link connects with --tls and checks the server's
// certificate against the one it is told to trust; without it, the connection is refused.
TEST(IrcLinkTls, TheLinkSpeaksTlsAndChecksTheCertificate) {
    MX_REQUIRE_VTERM();
    MX_REQUIRE_TOOL(IrcServer::Installed(), "ngircd (the IRC server)", "ngircd");
    IrcServer irc;
    ASSERT_TRUE(irc.Start(true)) << irc.Why();
    Board a;
    a.tag = "ALPHA";
    a.install.AddUser("ANN SMITH", "Ann", 'F');
    a.install.AddCaller(1, "ANN SMITH");
    ASSERT_TRUE(a.install.Ready()) << a.install.Problem();

    PtyNode::Options untrusting = a.linkOptions(irc.TlsPort());
    untrusting.args.push_back("--tls");
    untrusting.args.push_back("--node");
    untrusting.args.push_back("3");
    {
        PtyNode link(untrusting);
        EXPECT_TRUE(Shows(link, "certificate is not trusted", 20s));
    }

    PtyNode::Options options = a.linkOptions(irc.TlsPort());
    options.args.insert(options.args.end(), {"--tls", "--ca-file", irc.CertFile()});
    a.link = std::make_unique<PtyNode>(options);
    ASSERT_TRUE(Shows(*a.link, "in #mx as ALPHA", 20s));
    EXPECT_TRUE(a.link->Screen().Contains("(TLSv1.")) << a.link->Output();
    IrcPeer carol;
    ASSERT_TRUE(carol.Join(irc.Port(), "carol", kChannel));
    a.node1 = a.install.Start(1);
    ASSERT_TRUE(ReachesPrompt(*a.node1));
    a.node1->Type("over tls\r");
    EXPECT_TRUE(carol.WaitFor("<Ann@ALPHA> over tls", 10s)) << carol.Received();
    carol.Say(kChannel, "back over tls");
    EXPECT_TRUE(Shows(*a.node1, "carol/IRC> back over tls"));
}

}  // namespace
}  // namespace mx
