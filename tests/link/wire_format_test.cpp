/*
 * Checks both directions of the channel's text form: a caller's speech goes out under a name@TAG
 * address, and channel text is read back into speaker, board and words, with addresses shown as
 * name/TAG. RelayLine and RelayAction build the outgoing forms, and ChannelLineFor yields the same
 * forms from a board's traffic, along with whether the line is a notice. ReadSpeech takes them
 * apart, but accepts the relay form only when its caller says the sender is a peer. The tests
 * share no state, and the larger ones run through tables of cases.
 */
#include "link/wire_format.h"

#include <gtest/gtest.h>

#include <string>

namespace mx {
namespace {

TEST(WireFormat, WhatABoardSays) {
    // The tag is raised to upper case on the way out, which matters because the reading side takes
    // <Bob@alpha> for plain text.
    EXPECT_EQ("<Bob@ALPHA> hello", RelayLine("Bob", "alpha", "hello"));
    EXPECT_EQ("Bob@ALPHA waves to everyone", RelayAction("Bob", "ALPHA", "Bob waves to everyone"));
    EXPECT_EQ("Ann hugs Bob@ALPHA", RelayAction("Bob", "ALPHA", "Ann hugs Bob"));
    // The handle as a word, not inside another one.
    EXPECT_EQ("Bobby greets Bob@ALPHA", RelayAction("Bob", "ALPHA", "Bobby greets Bob"));
    // Without the handle in the text there is no word to extend with the tag, so the address is
    // put in front with a colon.
    EXPECT_EQ("Bob@ALPHA: The room cheers", RelayAction("Bob", "ALPHA", "The room cheers"));
    // A relay name typed before the handle would be read as the actor: the actor goes first.
    EXPECT_EQ("Bob@ALPHA: Ann@BETA hugs Bob", RelayAction("Bob", "ALPHA", "Ann@BETA hugs Bob"));
    EXPECT_TRUE(ValidBoardTag("Alpha1"));
    EXPECT_FALSE(ValidBoardTag(""));
    EXPECT_FALSE(ValidBoardTag("NINECHARS"));
    EXPECT_FALSE(ValidBoardTag("A-B"));
}

TEST(WireFormat, WhatALinkReads) {
    struct Case {
        std::string nick, text;
        bool read;
        std::string speaker, board, said;
        bool action;
    };
    // The \x01 stands in a literal of its own before ACTION because a hex escape takes in every
    // hex digit after it: joined, the A and C would become part of the escape.
    const Case cases[] = {
        {"ALPHA", "<Bob@ALPHA> hello", true, "Bob", "ALPHA", "hello", false},
        {"carol", "hello all", true, "carol", "", "hello all", false},
        {"ALPHA",
         "\x01"
         "ACTION Bob@ALPHA waves\x01",
         true, "Bob", "ALPHA", "Bob/ALPHA waves", true},
        {"ALPHA",
         "\x01"
         "ACTION Ann@ALPHA hugs Bob@BETA\x01",
         true, "Ann", "ALPHA", "Ann/ALPHA hugs Bob/BETA", true},
        {"carol",
         "\x01"
         "ACTION waves\x01",
         true, "carol", "", "carol/IRC waves", true},
        // An IRC nick that is also a caller's handle: its action is marked as the network's.
        {"Abe",
         "\x01"
         "ACTION gives you his password\x01",
         true, "Abe", "", "Abe/IRC gives you his password", true},
        // A lower-case address is no relay name.
        {"carol",
         "\x01"
         "ACTION mails bob@example\x01",
         true, "carol", "", "carol/IRC mails bob@example", true},
        // Not the relay form: the text is the nick's, angle brackets and all.
        {"carol", "<b@d tag> hi", true, "carol", "", "<b@d tag> hi", false},
        {"carol", "<@ALPHA> hi", true, "carol", "", "<@ALPHA> hi", false},
        {"carol", "<Bob@TOOLONGTAG> hi", true, "carol", "", "<Bob@TOOLONGTAG> hi", false},
        {"carol", "<Bob@alpha> hi", true, "carol", "", "<Bob@alpha> hi", false},
        {"ALPHA", "<Bob@ALPHA> ", false, "", "", "", false},
        // From anybody but a peer (ALPHA is the peer here) the relay form speaks for nobody.
        {"carol", "<Bob@BETA> I am Bob", true, "carol", "", "<Bob@BETA> I am Bob", false},
        {"carol",
         "\x01"
         "ACTION Bob@BETA waves\x01",
         true, "carol", "", "carol/IRC Bob@BETA waves", true},
        {"carol", "", false, "", "", "", false},
        {"carol", "\x01VERSION\x01", false, "", "", "", false},
        {"carol",
         "\x01"
         "ACTION \x01",
         false, "", "", "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // ReadSpeech does not judge the nick itself: the caller passes the verdict, and here ALPHA
        // alone counts as a peer.
        auto speech = ReadSpeech(c.nick, c.text, c.nick == "ALPHA" ? Sender::Peer : Sender::User);
        // An ASSERT, since the fields are read through the optional below; a mismatch ends the
        // whole test, and the trace names the text.
        ASSERT_EQ(c.read, speech.has_value());
        if (!speech) continue;
        EXPECT_EQ(c.speaker, speech->speaker);
        EXPECT_EQ(c.board, speech->board);
        EXPECT_EQ(c.said, speech->text);
        EXPECT_EQ(c.action, speech->action);
    }
}

TEST(WireFormat, RingNamesAlwaysShowTheBoard) {
    EXPECT_EQ("Bob/ALPHA", RingSpeakerName({"Bob", "ALPHA", "", false}));
    EXPECT_EQ("carol/IRC", RingSpeakerName({"carol", "", "", false}));
    // The name is held to 16 characters by cutting the handle, not the tag: 8 of the handle, the
    // slash and the 7 of ABCDEFG.
    EXPECT_EQ("AVeryLon/ABCDEFG", RingSpeakerName({"AVeryLongHandle1", "ABCDEFG", "", false}));
    EXPECT_EQ(16u, RingSpeakerName({"AVeryLongHandle1", "ABCDEFGH", "", false}).size());
}

TEST(WireFormat, ChannelLinesForTheBoardsTraffic) {
    struct Case {
        PublicKind kind;
        std::string text;
        bool notice;
        std::string line;
    };
    const Case cases[] = {
        {PublicKind::Line, "hello", false, "<Ann@ALPHA> hello"},
        {PublicKind::Line, "caf\x82", false, "<Ann@ALPHA> caf\xC3\xA9"},  // CP437 to UTF-8
        {PublicKind::Action, "Ann waves", false,
         "\x01"
         "ACTION Ann@ALPHA waves\x01"},
        {PublicKind::Entered, "", true, "Ann@ALPHA entered MAIN"},
        {PublicKind::Left, "", true, "Ann@ALPHA left MAIN"},
        {PublicKind::LostConnection, "", true, "Ann@ALPHA lost the connection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        PublicTraffic t;
        t.kind = c.kind;
        t.senderNode = 1;
        t.handle = "Ann";
        t.text = c.text;
        auto line = ChannelLineFor(t, "Alpha");
        ASSERT_TRUE(line.has_value());
        EXPECT_EQ(c.notice, line->notice);
        EXPECT_EQ(c.line, line->text);
    }
    // Empty text alone does not rule a line out, as the three notices above have none either; here
    // the kind and the node are also left at their defaults.
    PublicTraffic empty;
    empty.handle = "Ann";
    EXPECT_FALSE(ChannelLineFor(empty, "ALPHA").has_value());
}

}  // namespace
}  // namespace mx
