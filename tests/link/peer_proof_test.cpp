// Two links proving themselves to each other by private message, without a network: the
// lines one sends are handed to the other as the server would pass them on.
#include "link/peer_proof.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/irc_message.h"

namespace mx {
namespace {

struct Side {
    std::string nick;
    PeerTrust trust;
    Side(std::string n, std::string key, std::string tag, std::vector<std::string> peers)
        : nick(std::move(n)), trust(std::move(key), std::move(tag), std::move(peers)) {
        trust.SetOwnNick(nick);
    }
};

TEST(PeerTrust, LinksThatShareTheKeyProveThemselvesBothWays) {
    Side a("ALPHA", "shared", "alpha", {"BETA"});
    Side b("BETA", "shared", "beta", {"ALPHA"});
    // A sees B join and asks; B answers, and asks back; A answers.
    const auto asked = a.trust.Challenge("beta", 0);
    ASSERT_EQ(1u, asked.size());
    const std::string* hello = &asked[0];
    EXPECT_EQ(0u, hello->find("PRIVMSG beta :\x01MXPEER HELLO "));
    EXPECT_TRUE(a.trust.Waiting("BETA", 0));
    bool proven = false;
    auto fromB = b.trust.Take("ALPHA", ParseIrcLine(hello->substr(0, hello->size() - 2))->Param(1),
                              0, proven);
    ASSERT_EQ(2u, fromB.size());  // the proof, and B's own challenge
    std::vector<std::string> fromA;
    for (const std::string& line : fromB) {
        const auto m = ParseIrcLine(line.substr(0, line.size() - 2));
        for (std::string& l : a.trust.Take("BETA", m->Param(1), 1, proven)) fromA.push_back(l);
    }
    EXPECT_EQ("BETA", a.trust.TagOf("Beta").value_or(""));
    ASSERT_EQ(1u, fromA.size());
    b.trust.Take("ALPHA", ParseIrcLine(fromA[0].substr(0, fromA[0].size() - 2))->Param(1), 2,
                 proven);
    EXPECT_TRUE(proven);
    EXPECT_EQ("ALPHA", b.trust.TagOf("ALPHA").value_or(""));
    // The trust ends with the nick.
    a.trust.Forget("BETA");
    EXPECT_FALSE(a.trust.TagOf("BETA"));
}

TEST(PeerTrust, AWrongKeyAReplayedAnswerOrSilenceProveNothing) {
    PeerTrust a("shared", "ALPHA", {"BETA", "GAMMA"});
    a.SetOwnNick("ALPHA");
    const auto nonceOf = [](const std::string& hello) {
        return hello.substr(hello.find("HELLO ") + 6, 32);
    };
    bool proven = true;
    // Answered under another key.
    const auto asked1 = a.Challenge("BETA", 0);
    ASSERT_EQ(1u, asked1.size());
    const std::string* h1 = &asked1[0];
    PeerTrust other("not the key", "BETA", {});
    a.Take("BETA",
           "\x01MXPEER PROOF BETA " + other.Answer(nonceOf(*h1), "BETA", "BETA", "ALPHA") + "\x01",
           1, proven);
    EXPECT_FALSE(proven);
    EXPECT_FALSE(a.TagOf("BETA"));
    EXPECT_TRUE(a.Challenge("BETA", 2).empty()) << "a failed nick is left alone for a while";
    EXPECT_FALSE(a.Challenge("BETA", 2 + kProofRetryMs).empty());
    // A true answer made for another nick (passed on by a third one) does not fit.
    const auto asked2 = a.Challenge("GAMMA", 0);
    ASSERT_EQ(1u, asked2.size());
    const std::string* h2 = &asked2[0];
    a.Take("GAMMA",
           "\x01MXPEER PROOF GAMMA " + a.Answer(nonceOf(*h2), "GAMMA", "BETA", "ALPHA") + "\x01", 1,
           proven);
    EXPECT_FALSE(proven);
    // A proof nobody asked for counts for nothing.
    a.Take("DELTA", "\x01MXPEER PROOF DELTA " + std::string(64, 'a') + "\x01", 1, proven);
    EXPECT_FALSE(a.TagOf("DELTA"));
    // No answer in time: the challenge runs out, once.
    PeerTrust c("shared", "ALPHA", {"BETA"});
    c.SetOwnNick("ALPHA");
    ASSERT_FALSE(c.Challenge("BETA", 0).empty());
    EXPECT_TRUE(c.Expired(kProofWaitMs - 1).empty());
    EXPECT_EQ(std::vector<std::string>{"BETA"}, c.Expired(kProofWaitMs));
    EXPECT_TRUE(c.Expired(kProofWaitMs + 1).empty());
    // Without a key nobody is asked or proven; a nick that is no peer is not asked.
    PeerTrust none("", "ALPHA", {"BETA"});
    EXPECT_TRUE(none.Challenge("BETA", 0).empty());
    EXPECT_TRUE(a.Challenge("carol", 0).empty());
}

TEST(PeerTrust, TheNamedAccountVouchesForItsBoardOnly) {
    PeerTrust t("", "ALPHA", {"BETA", "GAMMA"}, {{"beta", "beta-link"}});
    t.SetOwnNick("ALPHA");
    EXPECT_EQ((std::vector<std::string>{"WHOIS BETA\r\n"}), t.Challenge("BETA", 0));
    EXPECT_TRUE(t.Waiting("BETA", 1));
    EXPECT_FALSE(t.TakeAccount("BETA", "someone-else"));
    EXPECT_TRUE(t.TakeAccount("BETA", "Beta-Link"));
    EXPECT_EQ("BETA", t.TagOf("beta").value_or(""));
    // Another nick logged in elsewhere, or not at all, proves nothing; nor does an answer
    // nobody asked for.
    t.Challenge("GAMMA", 0);
    EXPECT_TRUE(t.TakeWhoisEnd("GAMMA", 2));
    EXPECT_FALSE(t.TagOf("GAMMA"));
    EXPECT_FALSE(t.TakeAccount("carol", "beta-link"));
    EXPECT_FALSE(t.TagOf("carol"));
}

}  // namespace
}  // namespace mx
