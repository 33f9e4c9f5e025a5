/*
 * Checks how command line arguments become a LinkOptions, and what is said when they cannot.
 * ParseLinkOptions returns a LinkCommand (Run, Help or Mistake), fills the options passed in and
 * leaves its complaint in a string. Port() and Nick() then work out defaults from what was filled
 * in. ParseServer, which splits a host from its port, is also tested by itself.
 */
#include "link/link_options.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mx {
namespace {

TEST(LinkOptions, TheCommandLine) {
    LinkOptions o;
    std::string why;
    ASSERT_EQ(LinkCommand::Run,
              ParseLinkOptions({"--server", "irc.example.net:6660", "--channel", "#bbs", "--board",
                                "alpha", "--node", "7", "--tls", "--password-file", "/etc/pw",
                                "--ca-file", "/etc/ca.pem"},
                               o, why))
        << why;
    EXPECT_EQ("irc.example.net", o.host);
    EXPECT_EQ(6660, o.Port());
    EXPECT_EQ("#bbs", o.channel);
    // No --nick was given, so the nick comes from the board tag in upper case: alpha becomes
    // ALPHA.
    EXPECT_EQ("ALPHA", o.Nick());
    EXPECT_EQ(7, o.node);
    EXPECT_TRUE(o.tls);
    EXPECT_EQ("/etc/pw", o.passwordFile);

    LinkOptions plain;
    ASSERT_EQ(LinkCommand::Run, ParseLinkOptions({"--server", "h", "--channel", "#c", "--board",
                                                  "B", "--nick", "bee"},
                                                 plain, why));
    // "--server h" names no port, so Port() chooses by tls: 6667 without it, 6697 once it is set
    // below.
    EXPECT_EQ(6667, plain.Port());
    EXPECT_EQ("bee", plain.Nick());
    plain.tls = true;
    // Zero stands for "no port given". A port that was given wins over the TLS default, as 6660
    // did above.
    plain.port = 0;
    EXPECT_EQ(6697, plain.Port());

    LinkOptions help;
    // Help is returned although --channel and --board are missing, so asking for it must not
    // depend on a complete command line.
    EXPECT_EQ(LinkCommand::Help, ParseLinkOptions({"--server", "h", "--help"}, help, why));

    // Peers come with what proves them: the shared key, or the accounts that vouch.
    LinkOptions peers;
    ASSERT_EQ(LinkCommand::Run,
              ParseLinkOptions({"--server", "h", "--channel", "#c", "--board", "A", "--peer",
                                "BETA, GAMMA", "--peer-key-file", "/etc/k", "--peer-account",
                                "gamma=gamma-link", "--channel-key-file", "/etc/ck"},
                               peers, why))
        << why;
    EXPECT_EQ((std::vector<std::string>{"BETA", "GAMMA"}), peers.peers);
    EXPECT_EQ("/etc/k", peers.peerKeyFile);
    EXPECT_EQ("/etc/ck", peers.channelKeyFile);
    ASSERT_EQ(1u, peers.peerAccounts.size());
    // The tag is kept as typed, in lower case here while the peer list has GAMMA, so matching the
    // two has to ignore case.
    EXPECT_EQ("gamma", peers.peerAccounts[0].first);
    EXPECT_EQ("gamma-link", peers.peerAccounts[0].second);
}

TEST(LinkOptions, MistakesSayWhatWasWrong) {
    // The three required arguments. Each case adds its extras after them, so the complaint can
    // only be about the extras.
    const std::vector<std::string> base = {"--server", "h", "--channel", "#c", "--board", "B"};
    struct Case {
        std::vector<std::string> extra;
        std::string says;
    };
    // The text in says is a fragment of the complaint, not the whole. Some cases are bad values,
    // others bad combinations, such as --ca-file without --tls.
    const Case cases[] = {
        {{"--board", "TOOLONGTAG"}, "not a board tag"},
        {{"--board", "irc"}, "plain IRC users"},
        {{"--channel", "nohash"}, "not a channel name"},
        {{"--channel", "#a,#b"}, "not a channel name"},
        {{"--server", "h:0"}, "not HOST or HOST:PORT"},
        {{"--server", "h:"}, "not HOST or HOST:PORT"},
        {{"--node", "0"}, "not a node number"},
        {{"--nick", "1abc"}, "not an IRC nick"},
        {{"--ca-file", "x"}, "--ca-file is for --tls"},
        {{"--frobnicate"}, "unknown argument"},
        {{"--nick"}, "needs a value"},
        {{"--peer", "BETA"}, "--peer needs --peer-key-file or --peer-account"},
        {{"--peer-account", "BETA"}, "not TAG=ACCOUNT"},
        {{"--peer-account", "TOOLONGTAG=x"}, "not TAG=ACCOUNT"},
        {{"--peer-account", "BETA=a b"}, "not TAG=ACCOUNT"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = base;
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        SCOPED_TRACE(c.says);
        LinkOptions o;
        std::string why;
        EXPECT_EQ(LinkCommand::Mistake, ParseLinkOptions(args, o, why));
        EXPECT_NE(std::string::npos, why.find(c.says)) << why;
        // The complaint has to stay on one line.
        EXPECT_EQ(std::string::npos, why.find('\n'));
    }
    LinkOptions o;
    std::string why;
    EXPECT_EQ(LinkCommand::Mistake, ParseLinkOptions({"--channel", "#c"}, o, why));
    EXPECT_NE(std::string::npos, why.find("missing --server")) << why;
}

TEST(LinkOptions, ServerAddresses) {
    struct Case {
        std::string text;
        bool ok;
        std::string host;
        int port;
    };
    const Case cases[] = {
        {"irc.example.net", true, "irc.example.net", 0},
        {"127.0.0.1:6697", true, "127.0.0.1", 6697},
        {"[::1]:6667", true, "::1", 6667},
        {"::1", true, "::1", 0},
        {"[::1]", true, "::1", 0},
        {"h:99999", false, "", 0},
        {"h:x", false, "", 0},
        {"", false, "", 0},
        {"[::1", false, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::string host;
        // Neither a real port nor the 0 for "none given", so a port that was never set shows up in
        // the comparison.
        int port = -1;
        EXPECT_EQ(c.ok, ParseServer(c.text, host, port));
        // After a refusal host and port are not looked at, so nothing here fixes what they hold
        // then.
        if (!c.ok) continue;
        EXPECT_EQ(c.host, host);
        EXPECT_EQ(c.port, port);
    }
}

}  // namespace
}  // namespace mx
