// SASL PLAIN through the capability negotiation, without a socket: what the link sends to a
// server that offers it, and how it ends the session where the login cannot succeed.
#include "link/sasl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "link/irc_client.h"

namespace mx {
namespace {

using Lines = std::vector<std::string>;

IrcSettings settings() {
    IrcSettings s;
    s.nick = "ALPHA";
    s.channel = "#mx";
    // With a server password set as well, the exact list expected from Start shows that no PASS
    // line carries it once SASL is in use.
    s.password = "pw";
    return s;
}

struct Session {
    IrcClient client{settings()};
    Lines sent;
    std::vector<IrcEvent> events;

    Session() { client.UseSasl("alpha-board", "s3cret"); }
    // Both lists are emptied first, so an expectation sees only what the latest line caused. The
    // parse result is dereferenced unchecked, so the line must be one ParseIrcLine accepts.
    void take(const std::string& line) {
        sent.clear();
        events.clear();
        client.Take(*ParseIrcLine(line), sent, events);
    }
};

TEST(Sasl, LogsInBeforeRegisteringAndNeverSendsThePasswordAsPass) {
    Session t;
    EXPECT_EQ(
        (Lines{"CAP LS 302\r\n", "NICK ALPHA\r\n", "USER murmurix 0 * :Murmurix board link\r\n"}),
        t.client.Start());
    // The list in two lines: the request waits for the last.
    t.take(":srv CAP * LS * :multi-prefix away-notify");
    EXPECT_TRUE(t.sent.empty());
    // PLAIN is found as the second of the comma-separated mechanisms, and the request names the
    // bare capability, without its value or the others on offer.
    t.take(":srv CAP * LS :sasl=EXTERNAL,PLAIN server-time");
    EXPECT_EQ((Lines{"CAP REQ sasl\r\n"}), t.sent);
    t.take(":srv CAP * ACK :sasl");
    EXPECT_EQ((Lines{"AUTHENTICATE PLAIN\r\n"}), t.sent);
    // A lone + is the empty challenge that lets the answer go. The expected string is given its
    // length, 11+1+11+1+6 = 30, because without it the literal would end at the first NUL.
    t.take("AUTHENTICATE +");
    // "alpha-board\0alpha-board\0s3cret"
    EXPECT_EQ((Lines{"AUTHENTICATE " + Base64(std::string("alpha-board\0alpha-board\0s3cret", 30)) +
                     "\r\n"}),
              t.sent);
    t.take(":srv 900 ALPHA ALPHA!m@h alpha-board :You are now logged in as alpha-board");
    // The call clears whatever 900 caused, so CAP END is checked as the reply to 903 alone.
    t.take(":srv 903 ALPHA :SASL authentication successful");
    EXPECT_EQ((Lines{"CAP END\r\n"}), t.sent);
    t.take(":srv 001 ALPHA :Welcome");
    EXPECT_EQ((Lines{"JOIN #mx\r\n"}), t.sent);
}

TEST(Sasl, WhatCannotSucceedEndsTheSessionWithTheServersWords) {
    struct Case {
        Lines server;
        std::string why;
    };
    // Each script has to fail on its last line, since take drops the events of the lines before
    // it.
    const Case cases[] = {
        {{":srv CAP * LS :multi-prefix"}, "the server offers no SASL PLAIN login"},
        {{":srv CAP * LS :sasl=EXTERNAL"}, "the server offers no SASL PLAIN login"},
        {{":srv CAP * LS :sasl", ":srv CAP * NAK :sasl"}, "refused the SASL capability"},
        {{":srv CAP * LS :sasl", ":srv CAP * ACK :sasl", "AUTHENTICATE +",
          ":srv 904 ALPHA :SASL authentication failed"},
         "the SASL login as alpha-board failed: SASL authentication failed"},
    };
    for (const Case& c : cases) {
        Session t;
        t.client.Start();
        for (const std::string& line : c.server) t.take(line);
        ASSERT_EQ(1u, t.events.size()) << c.why;
        EXPECT_EQ(IrcEvent::Kind::Closing, t.events[0].kind);
        EXPECT_NE(std::string::npos, t.events[0].text.find(c.why)) << t.events[0].text;
        EXPECT_EQ(std::string::npos, t.events[0].text.find("s3cret"));
    }
}

TEST(Sasl, Base64AndLongAnswersInPieces) {
    EXPECT_EQ("", Base64(""));
    EXPECT_EQ("Zg==", Base64("f"));
    EXPECT_EQ("Zm8=", Base64("fo"));
    EXPECT_EQ("Zm9vYmFy", Base64("foobar"));
    // An answer of exactly 400 encoded bytes is followed by an empty piece ("+").
    SaslPlain sasl("a", std::string(296, 'x'));  // 1+1+1+1+296 = 300 bytes: 400 encoded
    Lines sent;
    sasl.Take(*ParseIrcLine(":srv CAP * LS :sasl"), sent);
    sasl.Take(*ParseIrcLine(":srv CAP * ACK :sasl"), sent);
    // Drops the capability request and the choice of PLAIN, so that the count of two below is of
    // answer pieces alone.
    sent.clear();
    sasl.Take(*ParseIrcLine("AUTHENTICATE +"), sent);
    ASSERT_EQ(2u, sent.size());
    // 13 bytes of command and space, 400 of Base64 and 2 of CR LF.
    EXPECT_EQ(13u + 400u + 2u, sent[0].size());
    EXPECT_EQ("AUTHENTICATE +\r\n", sent[1]);
}

}  // namespace
}  // namespace mx
