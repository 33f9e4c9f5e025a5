#include "chat/chat_loop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

const std::string kMark(1, kControlMark);
const std::string kF10 = std::string(1, '\0') + char(68);

// Ann on node 1 types; the ring is read behind her back to see what she sent.
class ChatLoop : public ::testing::Test {
protected:
    ChatLoop() : ann(inst, 1, "Ann Smith", "Ann", 'F') {}

    void SetUp() override { MX_REQUIRE_VTERM(); }

    void enter() {
        ann.enter();
        reader = ReadMsgHead(ann.s.board);  // behind ENTRANCE
    }

    // Everything Ann has sent since the last call (her own read position is left alone).
    std::vector<MessageRecord> sentByAnn() {
        int32_t own = ann.s.ring.CurrMsg();
        ann.s.ring.MoveTo(reader);
        std::vector<MessageRecord> out = test::ReadRing(ann.s);
        reader = ann.s.ring.CurrMsg();
        ann.s.ring.MoveTo(own);
        return out;
    }

    // The texts of those, trimmed, each checked to be addressed to `target`.
    std::vector<std::string> sentTextsTo(int16_t target) {
        std::vector<std::string> texts;
        for (const MessageRecord& m : sentByAnn()) {
            texts.push_back(Trim(m.Text));
            EXPECT_EQ(target, m.TargetNode);
        }
        return texts;
    }

    void typeAndSettle(const std::string& keys) {
        ann.type(keys);
        test::Settle({&ann});
    }

    Installation inst;
    ChatNode ann;
    int32_t reader = 0;
};

TEST_F(ChatLoop, EntryAnnouncesTheCaller) {
    enter();
    EXPECT_EQ(3, ann.s.trap.ErrorLevel);
    std::vector<MessageRecord> ring = test::ReadRing(ann.s);
    ASSERT_EQ(1u, ring.size());
    EXPECT_EQ("ENTRANCE" + kMark, Trim(ring[0].Text));
    EXPECT_EQ(0, ring[0].TargetNode);
    UserRecord user;
    user = ReadUser(ann.s.board, ann.s.caller.MyUserIndex);
    EXPECT_EQ("06-15-2026", user.LastDate);
    EXPECT_NE(std::string::npos,
              inst.read("DATA/MURMLOG!.1").find("Ann Smith (Ann) entering Murmurix..."));
}

TEST_F(ChatLoop, TypedLinesGoToTheRoom) {
    enter();
    struct Case {
        std::string keys;
        std::vector<std::string> sent;  // texts sent, trimmed
        std::string answer;             // a text Ann is shown
    };
    const Case cases[] = {
        {"hello\r", {"hello"}, "[56]"},
        {"ab\b\bcd\r", {"cd"}, "[56]"},
        {"\b\bx\r", {"x"}, "[56]"},  // backspace on an empty line
        {"a@b\x80"
         "c\x01\x1b\r",
         {"abc"},
         "[56]"},  // "@", 128 and controls are never typed
        {"ab\x7f"
         "c\r",
         {"ac"},
         "[56]"},                                    // the erase key of Linux terminals
        {"ab\x1b[3~c\r", {"ac"}, "[56]"},            // the Delete key erases as BS does
        {"abc\x15xy\r", {"xy"}, "[56]"},             // Ctrl-U clears the line
        {"hi there \x17you\r", {"hi you"}, "[56]"},  // Ctrl-W takes the last word
        // Cursor and function keys are no text, whole or cut off: Left, Home, F1, PgUp, an
        // unknown key and a sequence cut by a CR.  Escape and a letter at once (an Alt-letter
        // too) keep the letter.
        {"hi\x1b[D\x1b[1~\x1bOP\x1b[5~\x1b[99~!\r", {"hi!"}, "[56]"},
        {"\x1b"
         "after\r",
         {"after"},
         "[56]"},
        {"ok\x1b[1\r", {"ok"}, "[56]"},
        {"   \r", {""}, "[56]"},  // spaces are sent; receivers skip them
        {"\r", {}, "[71]"},       // an empty line: who is here
        {"a^b\r", {}, "[58]"},    // refused
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ann.takeSent();
        typeAndSettle(c.keys);
        EXPECT_EQ(c.sent, sentTextsTo(0));
        std::vector<std::string> shown = test::ScreenLines(ann.takeSent());
        EXPECT_NE(shown.end(), std::find_if(shown.begin(), shown.end(), [&](const std::string& l) {
                      return l.find(c.answer) != std::string::npos;
                  }));
        EXPECT_EQ("", ann.s.chat.inputLine);
    }
}

// The "@" of a name on another board is typed where it may be, so it shows as typed, and
// Backspace rubs out what the caller sees; a typed "@..@" is never a colour on their screen.
TEST_F(ChatLoop, AnAtTypedInABoardNameShowsAsTyped) {
    enter();
    typeAndSettle("/Bob@BETA");
    EXPECT_TRUE(ann.screen().Contains("[60]/Bob@BETA"))
        << ann.screen().Row(ann.screen().CursorRow());
    typeAndSettle("\b\b\b\b\bXY");
    EXPECT_EQ("/BobXY", ann.s.chat.inputLine);
    EXPECT_TRUE(ann.screen().Contains("[60]/BobXY")) << ann.screen().Row(ann.screen().CursorRow());
    typeAndSettle("\x15/a@0C@b");
    EXPECT_TRUE(ann.screen().Contains("[60]/a@0C@b")) << ann.screen().Row(ann.screen().CursorRow());
}

TEST_F(ChatLoop, UpBringsBackTheLastLineEntered) {
    enter();
    typeAndSettle("\x1b[A");  // nothing to bring back yet
    EXPECT_EQ("", ann.s.chat.inputLine);
    typeAndSettle("first line\r");
    typeAndSettle("xyz\x1b[A\x7f!\r");
    EXPECT_EQ((std::vector<std::string>{"first line", "first lin!"}), sentTextsTo(0));
    typeAndSettle("/who\r\x1b[A");
    EXPECT_EQ("/who", ann.s.chat.inputLine);
}

TEST_F(ChatLoop, BadLanguageIsRefusedAndLogged) {
    ann.s.board.Cfg.CussBuffer = 1;
    ann.s.lists.BadWords = {"DARN"};
    enter();
    typeAndSettle("darn it\r");
    EXPECT_TRUE(sentByAnn().empty());
    EXPECT_TRUE(ann.screen().Contains("[57]"));
    EXPECT_NE(std::string::npos, inst.read("DATA/MURMLOG!.1").find("Used Vulgar Language..."));
}

TEST_F(ChatLoop, LongLinesWrapAtAWordBoundary) {
    enter();
    const std::string x65(65, 'x');
    struct Case {
        std::string keys;
        std::vector<std::string> sent;  // sent with TargetNode -1
        std::string left;               // the input line afterwards
        bool whoIsHere;
    };
    const Case cases[] = {
        {std::string(60, 'a') + " bcdef", {std::string(60, 'a')}, "bcdef", false},
        {x65 + "y", {x65 + "y"}, "", false},  // no space at all: all 66 go
        {x65 + " ", {}, x65 + " ", true},     // an empty first part is not sent
        {x65 + " z", {}, x65 + " z", true},   // ... and every further key wraps so
        {std::string("/").append(64, 'c').append("dd"),
         {},
         std::string("/").append(64, 'c'),
         false},  // commands never wrap
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        ann.takeSent();
        typeAndSettle(c.keys);
        EXPECT_EQ(c.sent, sentTextsTo(-1));
        EXPECT_EQ(c.left, ann.s.chat.inputLine);
        std::vector<std::string> shown = test::ScreenLines(ann.takeSent());
        bool whoIsHere = std::any_of(shown.begin(), shown.end(), [](const std::string& l) {
            return l.find("[71]") != std::string::npos;
        });
        EXPECT_EQ(c.whoIsHere, whoIsHere);
        // The caller's screen ends with a fresh prompt and the carried text.
        std::string row = ann.screen().Row(ann.screen().CursorRow());
        EXPECT_EQ(Trim("[60]" + c.left), Trim(row));
        // The caller rubs the carried text out again.
        typeAndSettle(std::string(c.left.size(), '\b'));
        EXPECT_EQ("", ann.s.chat.inputLine);
        EXPECT_EQ("[60]", ann.screen().Row(ann.screen().CursorRow()));
    }
    // The rest of a wrapped line goes out whole with Enter.
    typeAndSettle(std::string(60, 'a') + " bcdef" + "g\r");
    std::vector<MessageRecord> sent = sentByAnn();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ(-1, sent[0].TargetNode);
    EXPECT_EQ("bcdefg", Trim(sent[1].Text));
    EXPECT_EQ(0, sent[1].TargetNode);
}

TEST_F(ChatLoop, LocalKeysComeFirstAndF10ThrowsTheCallerOut) {
    enter();
    ann.type("p");
    ann.pressLocal("l");
    ann.pass();
    EXPECT_EQ("l", ann.s.chat.inputLine);
    ann.pass();
    EXPECT_EQ("lp", ann.s.chat.inputLine);
    ann.pressLocal(std::string(1, '\0') + char(59));  // F1: dropped
    ann.pass();
    EXPECT_EQ("lp", ann.s.chat.inputLine);

    ann.pressLocal(kF10);
    EXPECT_FALSE(ann.pass());
    EXPECT_EQ(ChatExit::Forced, ann.exit());
    EXPECT_EQ(2, ann.s.trap.ErrorLevel);
    std::vector<MessageRecord> sent = sentByAnn();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("FORCED" + kMark, Trim(sent[0].Text));
    EXPECT_TRUE(ann.screen().Contains("[101]"));
}

// An idle caller: the clock moves only while the loop waits, each wait ending at the next
// point the loop has to act on, so the bell and the drop come at their exact ticks.
TEST_F(ChatLoop, KeyboardTimeoutBeepsOnceThenDrops) {
    ann.s.board.Cfg.ComplexTimeOut = 60;
    enter();
    const uint32_t entry = ann.ticks();
    uint32_t bellAt = 0;
    int passes = 0;
    while (++passes < 1000) {
        uint32_t passTick = ann.ticks();  // a pass acts at its start; it may wait at its end
        bool going = ann.pass();
        if (bellAt == 0 && ann.screen().Bells() > 0) bellAt = passTick;
        if (!going) break;
    }
    EXPECT_EQ(entry + 60 * 9 + 1, bellAt);
    EXPECT_TRUE(ann.aborted());
    EXPECT_EQ(entry + 60 * 19 + 1, ann.ticks());
    EXPECT_EQ(1, ann.screen().Bells());
    EXPECT_LT(passes, 30);  // waits, not polling
    EXPECT_TRUE(ann.screen().Contains("...Keyboard Timeout, Dropping Carrier..."));
    std::vector<MessageRecord> sent = sentByAnn();
    ASSERT_EQ(2u, sent.size());
    EXPECT_EQ("REMOVE USER" + kMark, Trim(sent[0].Text));
    EXPECT_EQ(1, sent[0].TargetNode);  // to itself
    // The room (and through the link, the other boards) learns that she is gone: a caller on
    // a line whose carrier was dropped, here at the local console one who has left.
    EXPECT_TRUE(ann.s.switches.LocalMode);
    EXPECT_EQ("EXIT" + kMark, Trim(sent[1].Text));
    EXPECT_EQ(0, sent[1].TargetNode);
    EXPECT_NE(std::string::npos, inst.read("DATA/MURMLOG!.1").find("Keyboard Timeout..."));
}

TEST_F(ChatLoop, TypingKeepsTheCallerInButTheBellStillComes) {
    ann.s.board.Cfg.ComplexTimeOut = 60;
    ann.platform.advanceOnIdle = false;
    enter();
    // A printable key every 50 seconds (910 ticks), under the 18 ticks a second limit.
    for (int tick = 1; tick <= 6000; ++tick) {
        ann.clock()->Advance(1);
        if (tick % 910 == 0) ann.type("x");
        ASSERT_TRUE(ann.pass()) << "dropped at tick " << tick;
    }
    EXPECT_EQ(1, ann.screen().Bells());
    // Backspace and Enter do not count as typing.
    for (int tick = 1; tick <= 60 * 18 + 1; ++tick) {
        ann.clock()->Advance(1);
        if (tick % 100 == 0) ann.type("\b");
        ann.pass();
    }
    EXPECT_TRUE(ann.aborted());
}

// The products stay right in 32 bits: a time-out of an hour does not fire at once.
TEST_F(ChatLoop, LongKeyboardTimeoutsDoNotOverflow) {
    ann.s.board.Cfg.ComplexTimeOut = 3600;
    ann.s.drop.MinutesLeft = 120;
    ann.platform.advanceOnIdle = false;
    enter();
    ann.clock()->Advance(3600 * 9 + 1);
    EXPECT_TRUE(ann.pass());
    EXPECT_EQ(1, ann.screen().Bells());
    ann.clock()->Advance(3600 * 19 - (3600 * 9 + 1));
    EXPECT_TRUE(ann.pass());
    ann.clock()->Advance(1);
    EXPECT_FALSE(ann.pass());
    EXPECT_TRUE(ann.aborted());
}

TEST_F(ChatLoop, FiveMinuteWarningOnceThenOutOfTime) {
    ann.s.board.Cfg.ComplexTimeOut = 1000;
    ann.s.drop.MinutesLeft = 6;
    enter();
    const uint32_t start = ann.s.time.StartTick;
    ann.passUntilLeft();
    EXPECT_EQ(ChatExit::OutOfTime, ann.exit());
    EXPECT_EQ(1, ann.screen().CountLines("[102]"));
    EXPECT_EQ(1, ann.screen().Bells());
    EXPECT_TRUE(ann.screen().Contains("[98]"));
    // Left in the pass after the allowance ran out, after the one-second wait.
    EXPECT_EQ(start + 6 * 1092 + 1 + 18, ann.ticks());
    NodeRecord me;
    me = ReadNode(ann.s.board, 1);
    EXPECT_EQ(0, me.Active);
    std::vector<MessageRecord> sent = sentByAnn();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("OUTOFTIME" + kMark, Trim(sent[0].Text));
    EXPECT_NE(std::string::npos, inst.read("DATA/MURMLOG!.1").find("Ann Smith out of time..."));
}

TEST_F(ChatLoop, ARoomThatClosedIsLeftAtTheRoomCheck) {
    enter();
    test::PutNode(ann.s, 3, "Cat", 'M', 3);
    ann.s.MyNode.Room = 3;  // in Cat's room, whose record is not active
    WriteNode(ann.s.board, 1, ann.s.MyNode);
    const uint32_t entry = ann.ticks();
    while (ann.s.MyNode.Room != 0 && ann.pass() && ann.ticks() - entry < 400) {
    }
    EXPECT_EQ(0, ann.s.MyNode.Room);
    EXPECT_LE(ann.ticks() - entry, 183u);
}

}  // namespace
}  // namespace mx
