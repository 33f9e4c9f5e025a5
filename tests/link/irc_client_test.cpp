// The link's IRC session without a socket: what it sends and what it reports.
#include "link/irc_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mx {
namespace {

// One client driven by hand: take feeds it a single server line, and sent and events then hold
// only what that line caused. Start returns its lines instead of putting them in sent, so the
// registration is compared apart.
struct Session {
    IrcClient client;
    std::vector<std::string> sent;
    std::vector<IrcEvent> events;

    // The settings are filled by position, so the order here has to follow that of IrcSettings.
    // The last one, the channel key, stays empty.
    explicit Session(std::string password = {})
        : client(IrcSettings{"ALPHA", "murmurix", "Murmurix board link", "#mx", password, ""}) {}

    void take(const std::string& line) {
        // Both are emptied first, so a result left from an earlier line can't satisfy a later
        // expectation.
        sent.clear();
        events.clear();
        // The optional is dereferenced unchecked: a line given to take must hold a command, since
        // one like ":prefix-only" parses to nothing.
        client.Take(*ParseIrcLine(line), sent, events);
    }
};

TEST(IrcClient, RegistersJoinsAndHearsTheChannel) {
    Session t("s3cret");
    // Order counts in this comparison: IRC wants PASS ahead of NICK and USER.
    EXPECT_EQ((std::vector<std::string>{"PASS s3cret\r\n", "NICK ALPHA\r\n",
                                        "USER murmurix 0 * :Murmurix board link\r\n"}),
              t.client.Start());
    t.take("PING :srv");
    EXPECT_EQ((std::vector<std::string>{"PONG srv\r\n"}), t.sent);
    t.take(":srv 001 ALPHA :Welcome");
    EXPECT_TRUE(t.client.Registered());
    EXPECT_EQ((std::vector<std::string>{"JOIN #mx\r\n"}), t.sent);
    // The JOIN just sent is only a request. Joined turns true when the server reports it back
    // under the link's own nick, and the #MX in that report still matches the configured #mx.
    EXPECT_FALSE(t.client.Joined());
    t.take(":ALPHA!m@h JOIN :#MX");
    ASSERT_EQ(1u, t.events.size());
    EXPECT_EQ(IrcEvent::Kind::Joined, t.events[0].kind);
    EXPECT_TRUE(t.client.Joined());

    t.take(":carol!c@h PRIVMSG #mx :hello");
    ASSERT_EQ(1u, t.events.size());
    EXPECT_EQ(IrcEvent::Kind::Speech, t.events[0].kind);
    EXPECT_EQ("carol", t.events[0].nick);
    EXPECT_EQ("hello", t.events[0].text);
    // Other channels and its own echo are not the channel's.
    for (const char* line : {":carol!c@h PRIVMSG #other :x", ":ALPHA!m@h PRIVMSG #mx :echo",
                             ":carol!c@h NOTICE #mx :n"}) {
        // The third line is a notice to the channel: it gives no event either, unlike the notice
        // to the link's own nick further down.
        SCOPED_TRACE(line);
        t.take(line);
        EXPECT_TRUE(t.events.empty());
    }
    // A private message or notice to the link is its own kind.
    t.take(":carol!c@h NOTICE alpha :psst");
    // The target alpha matches ALPHA because nicks are compared without regard to case.
    ASSERT_EQ(1u, t.events.size());
    EXPECT_EQ(IrcEvent::Kind::Private, t.events[0].kind);
    EXPECT_TRUE(t.events[0].notice);
    EXPECT_EQ("psst", t.events[0].text);
    // Who is in the channel, and who comes and goes.
    t.take(":srv 353 ALPHA = #mx :ALPHA @BETA +carol");
    // Three names are listed, but the link's own is left out, and the marks @ and + are stripped
    // from the others.
    ASSERT_EQ(2u, t.events.size());
    EXPECT_EQ("BETA", t.events[0].nick);
    EXPECT_EQ("carol", t.events[1].nick);
    t.take(":BETA!b@h NICK :BETA_");
    ASSERT_EQ(1u, t.events.size());
    EXPECT_EQ(IrcEvent::Kind::Renamed, t.events[0].kind);
    // In a rename, text carries the new nick.
    EXPECT_EQ("BETA_", t.events[0].text);
    for (const char* line :
         {":BETA_!b@h QUIT :bye", ":carol!c@h PART #mx", ":op!o@h KICK #mx carol"}) {
        SCOPED_TRACE(line);
        t.take(line);
        // The nick carol has already parted when the KICK names it, yet Gone is expected again:
        // the event follows from the line, not from a list of who is present.
        ASSERT_EQ(1u, t.events.size());
        EXPECT_EQ(IrcEvent::Kind::Gone, t.events[0].kind);
    }
}

TEST(IrcClient, ANickInUseGetsANumberedAlternative) {
    Session t;
    t.client.Start();
    t.take(":srv 433 * ALPHA :Nickname already in use");
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA1\r\n"}), t.sent);
    t.take(":srv 433 * ALPHA1 :Nickname already in use");
    // The number goes on the wanted nick, not on the one just refused, so this is ALPHA2 and not
    // ALPHA11.
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA2\r\n"}), t.sent);
    t.take(":srv 001 ALPHA2 :Welcome");
    EXPECT_EQ("ALPHA2", t.client.Nick());
    // After registration a 433 changes nothing.
    t.take(":srv 433 ALPHA2 X :in use");
    EXPECT_TRUE(t.sent.empty());
    // The wanted nick is asked for again when its holder quits or changes nick, and
    // whenever the link asks; once it has it, no more.
    EXPECT_EQ("NICK ALPHA\r\n", t.client.Regain().value_or(""));
    t.take(":ALPHA!x@h QUIT :gone");
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA\r\n"}), t.sent);
    // Alpha folds to ALPHA, so this too counts as the holder giving up the wanted nick.
    t.take(":Alpha!x@h NICK :other");
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA\r\n"}), t.sent);
    // The prefix is the link's present nick, so this is the server confirming the link's own
    // change, after which Regain has nothing left to ask for.
    t.take(":ALPHA2!m@h NICK :ALPHA");
    EXPECT_EQ("ALPHA", t.client.Nick());
    EXPECT_FALSE(t.client.Regain());
    // ALPHA is now the link itself, so this quit frees no nick worth asking for.
    t.take(":ALPHA!m@h QUIT :self");
    EXPECT_TRUE(t.sent.empty());
}

TEST(IrcClient, KicksRefusalsAndErrors) {
    Session t;
    t.client.Start();
    t.take(":srv 001 ALPHA :Welcome");
    t.take(":ALPHA!m@h JOIN #mx");
    t.take(":op!o@h KICK #mx ALPHA :go away");
    ASSERT_EQ(1u, t.events.size());
    EXPECT_EQ(IrcEvent::Kind::Parted, t.events[0].kind);
    EXPECT_FALSE(t.client.Joined());
    // The client asks to come back in the same step that reports the kick; its caller need not
    // call Join for that.
    EXPECT_EQ((std::vector<std::string>{"JOIN #mx\r\n"}), t.sent);
    // Every refusal in the server's words; whether asking again may help.
    struct Case {
        const char* line;
        IrcEvent::Kind kind;
        bool curable;
        const char* text;
    };
    // One client takes these in turn, so no refusal may stop it from reporting the next. A join
    // refusal is built from the channel, the server's text and the numeric: 474 with "Cannot join
    // channel (+b)" gives "cannot join #mx: Cannot join channel (+b) (474)". The 404 passes the
    // server's words on bare.
    const Case cases[] = {
        {":srv 474 ALPHA #mx :Cannot join channel (+b)", IrcEvent::Kind::Refused, false,
         "cannot join #mx: Cannot join channel (+b) (474)"},
        {":srv 475 ALPHA #mx :Cannot join channel (+k)", IrcEvent::Kind::Refused, false,
         "cannot join #mx: Cannot join channel (+k) (475)"},
        {":srv 471 ALPHA #mx :Cannot join channel (+l)", IrcEvent::Kind::Refused, true,
         "cannot join #mx: Cannot join channel (+l) (471)"},
        {":srv 477 ALPHA #mx :You need a registered nick", IrcEvent::Kind::Refused, true,
         "cannot join #mx: You need a registered nick (477)"},
        {":srv 404 ALPHA #mx :Cannot send to channel", IrcEvent::Kind::Unsent, true,
         "Cannot send to channel"},
        {":srv 464 * :Password incorrect", IrcEvent::Kind::Closing, false,
         "the server refuses the link: Password incorrect"},
        {":srv 465 * :You are banned from this server", IrcEvent::Kind::Closing, false,
         "the server refuses the link: You are banned from this server"},
        {"ERROR :Closing link", IrcEvent::Kind::Closing, true, "the server said: Closing link"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        t.take(c.line);
        ASSERT_EQ(1u, t.events.size());
        EXPECT_EQ(c.kind, t.events[0].kind);
        EXPECT_EQ(c.curable, t.events[0].curable);
        EXPECT_EQ(c.text, t.events[0].text);
    }
}

TEST(IrcClient, TheChannelKeyGoesWithEveryJoin) {
    IrcClient client(IrcSettings{"ALPHA", "murmurix", "Murmurix board link", "#mx", "", "k3y"});
    client.Start();
    std::vector<std::string> sent;
    std::vector<IrcEvent> events;
    client.Take(*ParseIrcLine(":srv 001 ALPHA :Welcome"), sent, events);
    EXPECT_EQ((std::vector<std::string>{"JOIN #mx k3y\r\n"}), sent);
    // Join() gives the same line on demand, so a later attempt carries the key as the automatic
    // one does.
    EXPECT_EQ("JOIN #mx k3y\r\n", client.Join());
}

}  // namespace
}  // namespace mx
