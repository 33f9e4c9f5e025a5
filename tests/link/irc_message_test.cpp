/*
 * Checks the text side of the link's IRC on literal strings, with no client or server. Received
 * bytes are cut into lines by IrcLineReader, which keeps an unfinished line between calls, and
 * ParseIrcLine turns one line into prefix, command and parameters. FormatIrcLine goes the other
 * way and has to keep any text within one line. The remaining tests cover CTCP wrapping, spare
 * nicks and the folding that makes two spellings of a name equal.
 */
#include "link/irc_message.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mx {
namespace {

TEST(ParseIrcLine, PrefixesCommandsAndParameters) {
    struct Case {
        std::string line;
        std::string prefix, command;
        std::vector<std::string> params;
        // What Nick() cuts from the prefix: the part before "!" or "@", the whole of it for a
        // server such as "srv", and empty without a prefix.
        std::string nick;
    };
    // Only the first parameter that starts with a colon takes the rest of the line, so "a :colon
    // inside" keeps its inner colon. A final "\r" is dropped, the command comes out in capitals,
    // and a leading "@" tag is skipped.
    const Case cases[] = {
        {"PING :irc.example.net\r", "", "PING", {"irc.example.net"}, ""},
        {":carol!~c@host PRIVMSG #mx :hello there",
         "carol!~c@host",
         "PRIVMSG",
         {"#mx", "hello there"},
         "carol"},
        {":srv 433 * ALPHA :Nickname already in use",
         "srv",
         "433",
         {"*", "ALPHA", "Nickname already in use"},
         "srv"},
        {":srv 001 ALPHA :Welcome", "srv", "001", {"ALPHA", "Welcome"}, "srv"},
        {"privmsg #mx :a :colon inside", "", "PRIVMSG", {"#mx", "a :colon inside"}, ""},
        {":n  JOIN   #mx", "n", "JOIN", {"#mx"}, "n"},           // runs of spaces
        {":n PRIVMSG #mx :", "n", "PRIVMSG", {"#mx", ""}, "n"},  // an empty trailing one
        {"@time=2024-01-01T00:00:00Z :n PRIVMSG #mx :tagged",
         "n",
         "PRIVMSG",
         {"#mx", "tagged"},
         "n"},
        {":nick@host NOTICE me :x", "nick@host", "NOTICE", {"me", "x"}, "nick"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        auto m = ParseIrcLine(c.line);
        ASSERT_TRUE(m.has_value());
        EXPECT_EQ(c.prefix, m->prefix);
        EXPECT_EQ(c.command, m->command);
        EXPECT_EQ(c.params, m->params);
        EXPECT_EQ(c.nick, m->Nick());
    }
    // Without a command there is no message, even if a prefix is present.
    for (const char* empty : {"", "\r\n", ":prefix-only", "   "}) {
        SCOPED_TRACE(empty);
        EXPECT_FALSE(ParseIrcLine(empty).has_value());
    }
    // Asking past the last parameter gives an empty string, so callers need not check the count
    // first.
    EXPECT_EQ("", ParseIrcLine("PING")->Param(3));
}

TEST(FormatIrcLine, TrailingParameterLineBreaksAndLength) {
    EXPECT_EQ("NICK ALPHA\r\n", FormatIrcLine("NICK", {"ALPHA"}));
    EXPECT_EQ("PRIVMSG #mx :hello there\r\n", FormatIrcLine("PRIVMSG", {"#mx", "hello there"}));
    // A text that starts with a colon gets another in front, or the receiver would take its own
    // colon for the marker and lose it. Empty texts and those with spaces need the marker too.
    EXPECT_EQ("PRIVMSG #mx ::-)\r\n", FormatIrcLine("PRIVMSG", {"#mx", ":-)"}));
    EXPECT_EQ("USER u 0 * :Real Name\r\n", FormatIrcLine("USER", {"u", "0", "*", "Real Name"}));
    EXPECT_EQ("PONG :\r\n", FormatIrcLine("PONG", {""}));
    // A text can never end the line early and smuggle in a command of its own.
    EXPECT_EQ("PRIVMSG #mx :hiQUIT :bye\r\n", FormatIrcLine("PRIVMSG", {"#mx", "hi\r\nQUIT :bye"}));
    // A space in a parameter before the last would split it in two, so it becomes "_".
    EXPECT_EQ("PRIVMSG #m_x t\r\n", FormatIrcLine("PRIVMSG", {"#m x", "t"}));

    // Cut to 512 bytes with the line end, never inside a UTF-8 character ("é" is 2 bytes).
    std::string long_text;
    // 300 characters of 2 bytes make 600 bytes, more than a line can hold.
    for (int i = 0; i < 300; ++i) long_text += "\xC3\xA9";
    const std::string line = FormatIrcLine("PRIVMSG", {"#mx", long_text});
    EXPECT_LE(line.size(), kIrcLineMax);
    EXPECT_EQ("\r\n", line.substr(line.size() - 2));
    const std::string body = line.substr(0, line.size() - 2);
    // The text has no space, so no colon is added and all that follows the 12 bytes of "PRIVMSG
    // #mx " is text; an odd count would mean half a character.
    EXPECT_EQ(0u, (body.size() - std::string("PRIVMSG #mx ").size()) % 2);  // whole characters
}

TEST(IrcLineReader, SplitsPiecesAndDropsOverlongLines) {
    IrcLineReader reader;
    EXPECT_TRUE(reader.Feed("PING :a").empty());
    // The "b" completes the piece kept from the first call. A bare "\n" ends a line as well, and
    // the empty line at the end yields nothing.
    EXPECT_EQ((std::vector<std::string>{"PING :ab", "X"}), reader.Feed("b\r\nX\n\r\n"));
    // A line past 512 bytes is dropped whole, up to its end; the next line is read again.
    std::vector<std::string> lines = reader.Feed(std::string(600, 'x'));
    EXPECT_TRUE(lines.empty());
    // The y's still belong to the overlong line, so they go with it; returned alone, they would
    // pass for a line of their own.
    lines = reader.Feed(std::string(100, 'y') + "\r\nPING :z\r\n");
    EXPECT_EQ((std::vector<std::string>{"PING :z"}), lines);
}

TEST(Ctcp, ActionsAndOtherRequests) {
    // The literal is split after \x01 because a hex escape takes every hex digit that follows, and
    // the A and C of ACTION are such digits.
    EXPECT_EQ("waves", CtcpActionText("\x01"
                                      "ACTION waves\x01")
                           .value_or("?"));
    EXPECT_EQ("waves", CtcpActionText("\x01"
                                      "ACTION waves")
                           .value_or("?"));  // unclosed
    EXPECT_FALSE(CtcpActionText("\x01"
                                "VERSION\x01")
                     .has_value());
    // The word must be ACTION exactly; a longer one that begins with it is another request.
    EXPECT_FALSE(CtcpActionText("\x01"
                                "ACTIONS x\x01")
                     .has_value());
    EXPECT_FALSE(CtcpActionText("ACTION waves").has_value());
    EXPECT_EQ(
        "\x01"
        "ACTION waves\x01",
        CtcpAction("waves"));
    EXPECT_TRUE(IsCtcp("\x01PING 1\x01"));
    EXPECT_FALSE(IsCtcp("hello"));
}

TEST(NextNick, NumberedAlternativesStayWithinTheLength) {
    EXPECT_EQ("ALPHA1", NextNick("ALPHA", 1, 9));
    EXPECT_EQ("ALPHA10", NextNick("ALPHA", 10, 9));
    // The nick gives up letters to make room for the number: nine letters with limit 9 keep eight
    // before "1" and seven before "12".
    EXPECT_EQ("ABCDEFGH1", NextNick("ABCDEFGHI", 1, 9));
    EXPECT_EQ("ABCDEFG12", NextNick("ABCDEFGHI", 12, 9));
}

TEST(IrcNamesEqual, FoldsAsServersDo) {
    EXPECT_TRUE(IrcNamesEqual("#MX", "#mx"));
    EXPECT_TRUE(IrcNamesEqual("nick[a]", "NICK{A}"));
    EXPECT_TRUE(IrcNamesEqual("a|b^", "A\\B~"));
    EXPECT_FALSE(IrcNamesEqual("#mx", "#mx2"));
    // The folded form is the key the link keeps names under: one for every spelling.
    EXPECT_EQ("NICK[A]\\B~-1", IrcFolded("nick{a}|b^-1"));
    EXPECT_EQ(IrcFolded("Nick[A]"), IrcFolded("nICK{a}"));
}

}  // namespace
}  // namespace mx
