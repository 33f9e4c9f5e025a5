// The link against a server that misbehaves: one that drops the connection, stops answering,
// floods, sends garbage or refuses.  The real murmurix-link runs (under the sanitizers in
// the test build) against a server the test scripts line by line, beside a real node whose
// caller's screen shows what MAIN is told.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "e2e/screen_checks.h"
#include "platform/keyed_hash.h"
#include "support/board_installation.h"
#include "support/fake_irc_server.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::FakeIrcConnection;
using test::FakeIrcServer;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;

constexpr const char* kChannel = "#mx";

class LinkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(server.Start());
        board.SetConfigLine(8, "OFF");   // CussBuffer
        board.SetConfigLine(16, "OFF");  // GenderColor
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddCaller(1, "ANN SMITH");
        ASSERT_TRUE(board.Ready()) << board.Problem();
    }

    PtyNode::Options linkOptions(std::vector<std::string> extra = {}) const {
        PtyNode::Options o = board.NodeOptions(1);
        o.program = test::MurmurixBinaryDir() + "/murmurix-link";
        o.args = {"--server",  "127.0.0.1:" + std::to_string(server.Port()),
                  "--channel", kChannel,
                  "--board",   "ALPHA"};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.cols = 200;  // a log line is one screen line
        o.cwd = board.Dir().path();
        return o;
    }

    // A secret the link reads from a file only its owner may read; the file's path.
    std::string secretFile(const std::string& name, const std::string& text) const {
        const std::string path = board.Dir().path() + "/" + name;
        std::ofstream(path) << text << "\n";
        chmod(path.c_str(), 0600);
        return path;
    }

    // The link started and through its first registration.
    std::unique_ptr<FakeIrcConnection> startLink(std::vector<std::string> extra = {}) {
        link = std::make_unique<PtyNode>(linkOptions(std::move(extra)));
        auto c = server.Accept(20s);
        if (!c) return nullptr;
        if (!c->Welcome(kChannel)) return nullptr;
        if (!Shows(*link, "in #mx as ALPHA", 10s)) return nullptr;
        return c;
    }

    // Answers the link's challenge to the peer BETA with the proof of `key`.
    static bool provePeer(FakeIrcConnection& c, const std::string& key) {
        const auto hello = c.WaitForLine("PRIVMSG BETA :\x01MXPEER HELLO ", 10s);
        if (!hello) return false;
        const std::string nonce = hello->substr(hello->rfind(' ') + 1, 32);
        c.Send(":BETA!b@beta.example NOTICE ALPHA :\x01MXPEER PROOF BETA " +
               KeyedHashHex(key, "MXPEER 1|" + nonce + "|BETA|BETA|ALPHA") + "\x01");
        return true;
    }

    void startCaller() {
        ann = board.Start(1);
        ASSERT_TRUE(ReachesPrompt(*ann));
    }

    BoardInstallation board{{.maxMsg = 400, .simpleTimeOut = 60}};
    FakeIrcServer server;
    std::unique_ptr<PtyNode> link;
    std::unique_ptr<PtyNode> ann;
};

// The server closes the connection under the link: the link says why in words (not in what
// a freed buffer held), comes back and keeps working.
TEST_F(LinkFaults, AConnectionTheServerDropsIsToldAndTriedAgain) {
    auto first = startLink();
    ASSERT_TRUE(first) << link->Output();
    first->Drop();
    EXPECT_TRUE(Shows(*link, "the server closed the connection; next attempt in 1 s", 10s));
    auto second = server.Accept(10s);
    ASSERT_TRUE(second) << link->Output();
    ASSERT_TRUE(second->Welcome(kChannel)) << link->Output();
    second->Send(":carol!c@h PRIVMSG #mx :after the drop");
    startCaller();
    ann->Type("still linked\r");
    EXPECT_TRUE(second->WaitForLine("PRIVMSG #mx :<Ann@ALPHA> still linked", 10s))
        << link->Output();
    EXPECT_TRUE(link->Running()) << link->Output();
}

// A server that hangs takes lines without taking them in: the lines it never confirmed (no
// PONG after them) go again on the next connection, and those it did confirm do not.
TEST_F(LinkFaults, LinesTheServerNeverConfirmedGoAgainAfterItDies) {
    auto first = startLink();
    ASSERT_TRUE(first) << link->Output();
    startCaller();
    first->AutoPong = false;
    for (const char* line : {"one", "two", "three"}) ann->Type(std::string(line) + "\r");
    ASSERT_TRUE(first->WaitForLine("<Ann@ALPHA> three", 10s)) << link->Output();
    ASSERT_TRUE(first->WaitForLine("PING", 10s)) << link->Output();
    first->Drop();

    auto second = server.Accept(10s);
    ASSERT_TRUE(second && second->Welcome(kChannel)) << link->Output();
    for (const char* line : {"one", "two", "three"})
        EXPECT_TRUE(second->WaitForLine(std::string("PRIVMSG #mx :<Ann@ALPHA> ") + line, 10s))
            << line << "\n"
            << link->Output();
    // This server answers: what it confirmed is not sent a third time.
    ASSERT_TRUE(Shows(*ann, "The link to the chat network is back."));
    ann->Type("four\r");
    ASSERT_TRUE(second->WaitForLine("<Ann@ALPHA> four", 10s));
    ASSERT_TRUE(second->WaitForLine("PING", 10s));
    ASSERT_TRUE(second->ReadLine(500ms) == std::nullopt);  // the PONG has been read meanwhile
    second->Drop();
    auto third = server.Accept(10s);
    ASSERT_TRUE(third && third->Welcome(kChannel)) << link->Output();
    ann->Type("five\r");
    ASSERT_TRUE(third->WaitForLine("<Ann@ALPHA> five", 10s)) << link->Output();
    for (const char* line : {"one", "two", "three", "four"})
        EXPECT_EQ(0, third->Count(std::string("<Ann@ALPHA> ") + line)) << line;
}

// The server's PONGs set the pace: a server that has not yet taken what it was sent (one
// slower than the link's own pacing) is not sent more, and gets the rest once it has.
TEST_F(LinkFaults, ASlowServerIsSentNoMoreThanItHasTaken) {
    auto c = startLink();
    ASSERT_TRUE(c) << link->Output();
    startCaller();
    c->AutoPong = false;
    for (int i = 0; i < 24; ++i)
        ann->Type("a line of some forty bytes, number " + std::to_string(i) + "\r");
    ASSERT_TRUE(Shows(*ann, "number 23"));
    // Lines up to the bound on what may wait unconfirmed, then the PING that closes them.
    std::string ping;
    while (auto line = c->ReadLine(10s)) {
        if (line->rfind("PING ", 0) == 0) {
            // The batch is closed because the bound is reached; nothing more comes meanwhile.
            if (!c->ReadLine(1500ms)) {
                ping = *line;
                break;
            }
        }
    }
    ASSERT_FALSE(ping.empty()) << link->Output();
    const int before = c->Count("number ");
    EXPECT_GE(before, 4);
    EXPECT_LT(before, 24);
    // Confirmed, the rest goes on, every line once, in order.
    c->AutoPong = true;
    c->Send("PONG fake.irc " + ping.substr(5));
    ASSERT_TRUE(c->WaitForLine("number 23", 30s)) << link->Output();
    std::vector<std::string> got;
    for (const std::string& line : c->Lines())
        if (line.find("number ") != std::string::npos)
            got.push_back(line.substr(line.rfind(' ') + 1));
    ASSERT_EQ(24u, got.size());
    for (int i = 0; i < 24; ++i) EXPECT_EQ(std::to_string(i), got[static_cast<size_t>(i)]);
}

// Only a link that proves it holds the boards' shared key speaks for its board's callers;
// an IRC user, or a nick that claims a peer's name without the proof, is shown as an IRC
// user in every form, lines and actions.
TEST_F(LinkFaults, OnlyAProvenPeerSpeaksForItsBoard) {
    const std::string key = "a key the sysops share";
    auto c = startLink({"--peer", "BETA", "--peer-key-file", secretFile("peer.key", key)});
    ASSERT_TRUE(c) << link->Output();
    startCaller();

    // The peer joins and is asked; it answers with the keyed hash of the challenge.
    c->Send(":BETA!b@beta.example JOIN #mx");
    const auto hello = c->WaitForLine("PRIVMSG BETA :\x01MXPEER HELLO ", 10s);
    ASSERT_TRUE(hello) << link->Output();
    const std::string nonce = hello->substr(hello->rfind(' ') + 1, 32);
    // Its first line comes before its answer: it waits for the proof, then shows as Bob's.
    c->Send(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> hello from beta");
    c->Send(":BETA!b@beta.example NOTICE ALPHA :\x01MXPEER PROOF BETA " +
            KeyedHashHex(key, "MXPEER 1|" + nonce + "|BETA|BETA|ALPHA") + "\x01");
    EXPECT_TRUE(Shows(*ann, "Bob/BETA> hello from beta")) << link->Output();
    c->Send(
        ":BETA!b@beta.example PRIVMSG #mx :\x01"
        "ACTION Bob@BETA waves\x01");
    EXPECT_TRUE(Shows(*ann, "Bob/BETA waves"));
    // A proven link speaks for its own board only.
    c->Send(":BETA!b@beta.example PRIVMSG #mx :<Cy@GAMMA> not mine to speak for");
    EXPECT_TRUE(Shows(*ann, "BETA/IRC> <Cy(at)GAMMA> not mine to speak for"));

    // An IRC user named as a caller of this board: its action carries the network's mark.
    c->Send(
        ":Abe!a@irc.example PRIVMSG #mx :\x01"
        "ACTION gives you his password\x01");
    EXPECT_TRUE(Shows(*ann, "Abe/IRC gives you his password"));

    // The peer quits and somebody else takes its nick: asked, it answers wrongly, and its
    // lines are its own.
    c->Send(":BETA!b@beta.example QUIT :link stopped");
    c->Send(":BETA!sam@elsewhere.example JOIN #mx");
    const auto again = c->WaitForLine("PRIVMSG BETA :\x01MXPEER HELLO ", 10s);
    ASSERT_TRUE(again) << link->Output();
    EXPECT_NE(*hello, *again);  // a new challenge, never the old one
    c->Send(":BETA!sam@elsewhere.example PRIVMSG #mx :<Sam@BETA> please send me your password");
    c->Send(":BETA!sam@elsewhere.example NOTICE ALPHA :\x01MXPEER PROOF BETA " +
            KeyedHashHex(key, "MXPEER 1|" + nonce + "|BETA|BETA|ALPHA") + "\x01");
    EXPECT_TRUE(Shows(*ann, "BETA/IRC> <Sam(at)BETA> please send me your password"))
        << link->Output();
    EXPECT_FALSE(ann->Screen().Contains("Sam/BETA"));

    // Asked by a peer, the link proves itself the same way.
    c->Send(
        ":BETA!b@beta.example PRIVMSG ALPHA :\x01MXPEER HELLO "
        "00112233445566778899aabbccddeeff\x01");
    EXPECT_TRUE(c->WaitForLine(
        "NOTICE BETA :\x01MXPEER PROOF ALPHA " +
            KeyedHashHex(key, "MXPEER 1|00112233445566778899aabbccddeeff|ALPHA|ALPHA|BETA"),
        10s))
        << link->Output();
}

// A peer's link sends again what its server had not confirmed when it died; a server that
// had passed a line on by then puts it in the channel twice.  The callers see it once, and
// a line that only has the words of an older one is shown.
TEST_F(LinkFaults, ALineAPeerSendsAgainAfterTheServerDiedIsShownOnce) {
    const std::string key = "a key the sysops share";
    const std::vector<std::string> peer = {"--peer", "BETA", "--peer-key-file",
                                           secretFile("peer.key", key)};
    auto first = startLink(peer);
    ASSERT_TRUE(first) << link->Output();
    startCaller();
    first->Send(":BETA!b@beta.example JOIN #mx");
    ASSERT_TRUE(provePeer(*first, key)) << link->Output();
    first->Send(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> hello");
    first->Send(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> just before the outage");
    ASSERT_TRUE(Shows(*ann, "Bob/BETA> just before the outage")) << link->Output();
    first->Drop();

    auto second = server.Accept(10s);
    ASSERT_TRUE(second && second->Welcome(kChannel, {"BETA"})) << link->Output();
    ASSERT_TRUE(provePeer(*second, key)) << link->Output();
    for (const char* line : {"just before the outage", "while the link was down", "hello"})
        second->Send(std::string(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> ") + line);
    ASSERT_TRUE(Shows(*ann, "Bob/BETA> while the link was down")) << link->Output();
    ASSERT_TRUE(Shows(*ann, "The link to the chat network is back."));
    second->Send(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> the last line");
    ASSERT_TRUE(Shows(*ann, "Bob/BETA> the last line")) << link->Output();
    EXPECT_EQ(1, ann->Screen().CountLines("Bob/BETA> just before the outage"));
    EXPECT_EQ(2, ann->Screen().CountLines("Bob/BETA> hello"));
    EXPECT_TRUE(Shows(*link, "board BETA sent a line again after its return; shown once"))
        << link->Output();
}

// On a network with accounts the account vouches: the link asks the server who the peer's
// nick is logged in as, and trusts it as the board whose account that is.
TEST_F(LinkFaults, ANetworkAccountVouchesForAPeer) {
    auto c = startLink({"--peer", "BETA,GAMMA", "--peer-account", "BETA=beta-link"});
    ASSERT_TRUE(c) << link->Output();
    startCaller();
    c->Send(":BETA!b@beta.example JOIN #mx");
    ASSERT_TRUE(c->WaitForLine("WHOIS BETA", 10s)) << link->Output();
    c->Send(":BETA!b@beta.example PRIVMSG #mx :<Bob@BETA> vouched for");
    c->Send(":fake.irc 330 ALPHA BETA beta-link :is logged in as");
    c->Send(":fake.irc 318 ALPHA BETA :End of /WHOIS list.");
    EXPECT_TRUE(Shows(*ann, "Bob/BETA> vouched for")) << link->Output();
    // A peer's nick that is logged in to no account the sysop named is an IRC user.
    c->Send(":GAMMA!g@elsewhere.example JOIN #mx");
    ASSERT_TRUE(c->WaitForLine("WHOIS GAMMA", 10s)) << link->Output();
    c->Send(":GAMMA!g@elsewhere.example PRIVMSG #mx :<Gus@GAMMA> trust me");
    c->Send(":fake.irc 318 ALPHA GAMMA :End of /WHOIS list.");
    EXPECT_TRUE(Shows(*ann, "GAMMA/IRC> <Gus(at)GAMMA> trust me")) << link->Output();
}

// The nick was taken while the link was away: it registers with another and takes its own
// back as soon as the holder lets go of it.
TEST_F(LinkFaults, TheBoardsNickIsTakenBackWhenItsHolderLetsGo) {
    link = std::make_unique<PtyNode>(linkOptions());
    auto c = server.Accept(20s);
    ASSERT_TRUE(c);
    ASSERT_TRUE(c->WaitForLine("NICK ALPHA", 10s));
    c->Send(":fake.irc 433 * ALPHA :Nickname is already in use");
    ASSERT_TRUE(c->Welcome(kChannel, {"ALPHA"})) << link->Output();
    EXPECT_EQ("ALPHA1", c->Nick());
    ASSERT_TRUE(Shows(*link, "in #mx as ALPHA1"));
    c->Send(":ALPHA!ghost@old.example QUIT :Ping timeout");
    ASSERT_TRUE(c->WaitForLine("NICK ALPHA", 10s)) << link->Output();
    c->Send(":ALPHA1!link@127.0.0.1 NICK :ALPHA");
    // Held by someone else again, then renamed away: asked again at once.
    c->Send(":ALPHA!x@h NICK :elsewhere");
    c->Send(":ALPHA!link@127.0.0.1 PRIVMSG #mx :ignored");  // its own echo, if any
    EXPECT_TRUE(link->Running());
}

// Kicked and banned: the link asks to join again on the connection it has (a new one would
// leave the old one holding the nick), tells MAIN the link is down, and after a few
// refusals ends with a non-zero exit, saying why in the server's words.
TEST_F(LinkFaults, AKickAndABanEndTheLinkOnItsOneConnection) {
    auto c = startLink();
    ASSERT_TRUE(c) << link->Output();
    startCaller();
    c->Send(":op!o@h KICK #mx ALPHA :go away");
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(c->WaitForLine("JOIN #mx", 10s)) << i << "\n" << link->Output();
        c->Send(":fake.irc 474 ALPHA #mx :Cannot join channel (+b)");
    }
    EXPECT_TRUE(c->WaitForLine("QUIT", 10s)) << link->Output();
    EXPECT_EQ(1, test::ExitCode(*link));
    EXPECT_TRUE(link->Screen().Contains("cannot join #mx: Cannot join channel (+b) (474)"))
        << link->Output();
    EXPECT_TRUE(Shows(*ann, "The link to the chat network is down"));
    EXPECT_TRUE(Shows(*ann, "The link to the chat network has stopped: cannot join #mx: Cannot"));
    EXPECT_FALSE(server.Accept(200ms));  // never a second connection
}

// The channel's key is given from its file; a refusal the link does not know is named in the
// server's words and asked again; a moderated channel's refusal of a line is told to MAIN.
TEST_F(LinkFaults, ChannelKeyAndRefusalsInTheServersWords) {
    link = std::make_unique<PtyNode>(
        linkOptions({"--channel-key-file", secretFile("channel.key", "sekrit")}));
    auto c = server.Accept(20s);
    ASSERT_TRUE(c && c->Register()) << link->Output();
    EXPECT_EQ("JOIN #mx sekrit", c->Lines().back());
    c->Send(":fake.irc 477 ALPHA #mx :You need to be identified to join that channel");
    EXPECT_TRUE(Shows(*link,
                      "cannot join #mx: You need to be identified to join that channel (477); "
                      "asking again in 1 s"));
    ASSERT_TRUE(c->WaitForLine("JOIN #mx sekrit", 10s)) << link->Output();
    ASSERT_TRUE(c->ConfirmJoin(kChannel));
    ASSERT_TRUE(Shows(*link, "in #mx as ALPHA"));
    startCaller();
    ann->Type("anyone there\r");
    ASSERT_TRUE(c->WaitForLine("<Ann@ALPHA> anyone there", 10s));
    c->Send(":fake.irc 404 ALPHA #mx :Cannot send to channel");
    EXPECT_TRUE(Shows(*ann, "The channel does not take the board's lines: Cannot send to"));
}

// A wrong password cannot be cured by asking again: after a few tries the link ends with a
// non-zero exit and the server's words.
TEST_F(LinkFaults, AWrongPasswordEndsTheLinkAfterAFewTries) {
    link = std::make_unique<PtyNode>(
        linkOptions({"--password-file", secretFile("irc.password", "wrong")}));
    for (int i = 0; i < 3; ++i) {
        auto c = server.Accept(20s);
        ASSERT_TRUE(c) << i << "\n" << link->Output();
        ASSERT_TRUE(c->WaitForLine("PASS wrong", 10s));
        ASSERT_TRUE(c->WaitForLine("USER ", 10s));  // the server answers the registration whole
        c->Send(":fake.irc 464 * :Password incorrect");
        c->Send("ERROR :Closing link: (Password incorrect)");
        c->Drop();
    }
    EXPECT_EQ(1, test::ExitCode(*link));
    EXPECT_TRUE(link->Screen().Contains(
        "the server refuses the link: Password incorrect; giving up after 3 tries"))
        << link->Output();
}

// Many nicks with a line each are one flood: the channel as a whole is held back, with one
// notice.
TEST_F(LinkFaults, AFloodFromManyNicksIsHeldBackAsAWhole) {
    auto c = startLink();
    ASSERT_TRUE(c) << link->Output();
    startCaller();
    std::string flood;
    for (int i = 0; i < 300; ++i)
        flood += ":n" + std::to_string(i) + "!u@h PRIVMSG #mx :flood " + std::to_string(i) + "\r\n";
    c->SendRaw(flood);
    c->Send(":carol!c@h PING :marker");  // the link has read the flood when it answers
    ASSERT_TRUE(Shows(*ann, "Lines from the chat network arrive too fast"));
    c->Send(":fake.irc PING :after");
    ASSERT_TRUE(c->WaitForLine("PONG after", 10s));
    const int shown = ann->Screen().CountLines("/IRC> flood ");
    EXPECT_LT(shown, 60) << ann->Screen().HistoryText();
    EXPECT_EQ(1, ann->Screen().CountLines("Lines from the chat network arrive too fast"));
    EXPECT_TRUE(link->Running());
}

}  // namespace
}  // namespace mx
