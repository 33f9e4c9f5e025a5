/*
 * Pins which message records count as public talk in room 0 for a given reader, and what is made
 * of them. One table of records goes through PublicMainTraffic with node 4 as the reader; a row
 * expects either a kind, text and continuation mark, or no result. A second test feeds strings to
 * WithoutCodes to fix where an @ code ends and plain text resumes.
 */
#include "files/public_traffic.h"

#include <gtest/gtest.h>

#include <string>

#include "files/control_message.h"
#include "files/text_codes.h"

namespace mx {
namespace {

// The one room number fills both SenderRoom and TargetRoom, so no row describes a message that
// crosses rooms. The blank-padded handle lets the test see that the result is trimmed to "Ann".
MessageRecord message(std::string text, int16_t sender, int16_t targetNode, int16_t room) {
    MessageRecord m;
    m.Text = std::move(text);
    m.SenderNode = sender;
    m.SenderRoom = room;
    m.SenderHandle = "Ann             ";
    m.TargetNode = targetNode;
    m.TargetRoom = room;
    return m;
}

TEST(PublicMainTraffic, WhatLeavesTheBoardAndWhatNever) {
    struct Case {
        std::string name;
        MessageRecord m;
        bool public_;
        PublicKind kind;
        std::string text;
        bool continued;
    };
    // Target node 0 and -1 are both public, but -1 marks the line as continued. Plain text to node
    // 2 is a whisper, while ActionAbout to node 2 stays public and ActionToOne does not.
    const Case cases[] = {
        {"line", message("hello  ", 1, 0, 0), true, PublicKind::Line, "hello", false},
        {"wrapped", message("first part", 1, -1, 0), true, PublicKind::Line, "first part", true},
        {"action", message(ControlText(Control::ActionToAll, "@0B@Ann@0A@ waves"), 1, 0, 0), true,
         PublicKind::Action, "Ann waves", false},
        {"action about", message(ControlText(Control::ActionAbout, "Ann hugs Bob"), 1, 2, 0), true,
         PublicKind::Action, "Ann hugs Bob", false},
        {"entrance", message(ControlText(Control::Entrance), 1, 0, 0), true, PublicKind::Entered,
         "", false},
        {"back to MAIN", message(ControlText(Control::RoomEnter), 1, 0, 0), true,
         PublicKind::Entered, "", false},
        {"exit", message(ControlText(Control::Exit), 1, 0, 0), true, PublicKind::Left, "", false},
        {"out of time", message(ControlText(Control::OutOfTime), 1, 0, 0), true, PublicKind::Left,
         "", false},
        {"no carrier", message(ControlText(Control::NoCarrier), 1, 0, 0), true,
         PublicKind::LostConnection, "", false},
        // Never: whispers, other rooms, targeted copies, sysop and control traffic, the
        // reader's own messages, empty ones.
        {"whisper", message("secret", 1, 2, 0), false, {}, "", false},
        {"private room", message("room talk", 1, 0, 2), false, {}, "", false},
        {"action to its target",
         message(ControlText(Control::ActionToOne, "Ann hugs you"), 1, 2, 0),
         false,
         {},
         "",
         false},
        {"page", message(ControlText(Control::Page, "come"), 1, 2, 0), false, {}, "", false},
        {"broadcast",
         message(ControlText(Control::Broadcast, "sysop"), 1, 0, 0),
         false,
         {},
         "",
         false},
        {"evac", message(ControlText(Control::Evac), 1, 0, 0), false, {}, "", false},
        {"give time", message(ControlText(Control::GiveTime, "5"), 1, 2, 0), false, {}, "", false},
        {"own", message("echo", 4, 0, 0), false, {}, "", false},
        {"no sender", message("ghost", 0, 0, 0), false, {}, "", false},
        {"empty", message("   ", 1, 0, 0), false, {}, "", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto t = PublicMainTraffic(c.m, 4);
        ASSERT_EQ(c.public_, t.has_value());
        // Refused rows stop here, so the empty kind they carry is never compared.
        if (!t) continue;
        EXPECT_EQ(c.kind, t->kind);
        EXPECT_EQ(c.text, t->text);
        EXPECT_EQ(c.continued, t->continued);
        EXPECT_EQ("Ann", t->handle);
        EXPECT_EQ(1, t->senderNode);
    }
}

// Up to eleven characters between two @ signs vanish, even when they form no known word. With
// twelve letters after the @, only the @ itself is dropped and the rest is shown.
TEST(WithoutCodes, AsTheOutputWriterReadsThem) {
    EXPECT_EQ("red text", WithoutCodes("@0C@red @CLS@text"));
    EXPECT_EQ("open", WithoutCodes("open@BEEP"));                // a code left open shows nothing
    EXPECT_EQ("abcdefghijkl!", WithoutCodes("@abcdefghijkl!"));  // too long to be a code
    EXPECT_EQ("", WithoutCodes("@abcdefghijk@"));                // eleven: still one
    EXPECT_EQ("", WithoutCodes("@@"));
}

}  // namespace
}  // namespace mx
