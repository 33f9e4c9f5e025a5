// The link's IRC session without a socket: what it sends and what it reports.
#include "link/irc_client.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mx {
namespace {

struct Session {
    IrcClient client;
    std::vector<std::string> sent;
    std::vector<IrcEvent> events;

    explicit Session(std::string password = {})
        : client(IrcSettings{"ALPHA", "murmurix", "Murmurix board link", "#mx", password}) {}

    void take(const std::string& line) {
        sent.clear();
        events.clear();
        client.Take(*ParseIrcLine(line), sent, events);
    }
};

TEST(IrcClient, RegistersJoinsAndHearsTheChannel) {
    Session t("s3cret");
    EXPECT_EQ((std::vector<std::string>{"PASS s3cret\r\n", "NICK ALPHA\r\n",
                                        "USER murmurix 0 * :Murmurix board link\r\n"}),
              t.client.Start());
    t.take("PING :srv");
    EXPECT_EQ((std::vector<std::string>{"PONG srv\r\n"}), t.sent);
    t.take(":srv 001 ALPHA :Welcome");
    EXPECT_TRUE(t.client.Registered());
    EXPECT_EQ((std::vector<std::string>{"JOIN #mx\r\n"}), t.sent);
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
    // Private messages to the link, other channels and its own echo are not the channel's.
    for (const char* line : {":carol!c@h PRIVMSG ALPHA :psst", ":carol!c@h PRIVMSG #other :x",
                             ":ALPHA!m@h PRIVMSG #mx :echo", ":carol!c@h NOTICE #mx :n"}) {
        SCOPED_TRACE(line);
        t.take(line);
        EXPECT_TRUE(t.events.empty());
    }
}

TEST(IrcClient, ANickInUseGetsANumberedAlternative) {
    Session t;
    t.client.Start();
    t.take(":srv 433 * ALPHA :Nickname already in use");
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA1\r\n"}), t.sent);
    t.take(":srv 433 * ALPHA1 :Nickname already in use");
    EXPECT_EQ((std::vector<std::string>{"NICK ALPHA2\r\n"}), t.sent);
    t.take(":srv 001 ALPHA2 :Welcome");
    EXPECT_EQ("ALPHA2", t.client.Nick());
    // After registration a 433 changes nothing.
    t.take(":srv 433 ALPHA2 X :in use");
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
    EXPECT_EQ((std::vector<std::string>{"JOIN #mx\r\n"}), t.sent);
    for (const char* line : {":srv 474 ALPHA #mx :Cannot join channel (+b)",
                             ":srv 464 * :Password incorrect", "ERROR :Closing link"}) {
        SCOPED_TRACE(line);
        t.take(line);
        ASSERT_EQ(1u, t.events.size());
        EXPECT_EQ(IrcEvent::Kind::Closing, t.events[0].kind);
    }
}

}  // namespace
}  // namespace mx
