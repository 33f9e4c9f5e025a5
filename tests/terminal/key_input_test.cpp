#include "terminal/key_input.h"

#include <gtest/gtest.h>

#include <map>

#include "ground/errors.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "visit/session.h"

namespace mx {
namespace {

// A fake platform whose waits follow a script: input that the caller or the sysop types at a
// given tick (counted from the test's start) arrives when a wait reaches that tick.  Every
// wait is logged with the tick it began at and how far it was asked to go.
class ScriptedPlatform : public test::FakePlatform {
public:
    struct Wait {
        int32_t at;
        uint32_t ticks;
    };

    void idle(uint32_t maxTicks) override {
        ++idleCalls;
        int32_t now = elapsed();
        waits.push_back({now, maxTicks});
        // Input the caller left unread does not end a wait (it would spin); scripted input
        // arriving during it does.
        if (maxTicks == 0) return;
        int32_t until = now + static_cast<int32_t>(maxTicks);
        auto next = script.upper_bound(now);
        if (next != script.end() && next->first <= until) {
            clockPtr->Advance(static_cast<uint32_t>(next->first - now));
            if (next->second.rfind("local:", 0) == 0)
                fakeKeyboard.Press(next->second.substr(6));
            else
                fakePort.Feed(next->second);
            return;
        }
        clockPtr->Advance(maxTicks);
    }
    int32_t elapsed() { return ElapsedTicks(clockPtr->ticks, origin); }

    uint32_t origin = clockPtr->ticks;
    std::map<int32_t, std::string> script;  // tick -> bytes for the port, or "local:" + key
    std::vector<Wait> waits;
};

class KeyInputTest : public ::testing::Test {
protected:
    KeyInputTest() {
        platform.portOpened = true;
        s.connection.PortActive = true;
        s.connection.LocalKeyboard = true;
        s.drop.GraphicsMode = 0;
        s.board.Cfg.SimpleTimeOut = 10;
        s.time.StartTick = platform.clock().Ticks();
        s.time.AllowedTicks = 60 * 1092;
    }
    int abortOf(const std::function<void()>& body) {
        try {
            body();
        } catch (const RunError& e) {
            return e.code;
        }
        return 0;
    }

    ScriptedPlatform platform;
    Session s{platform};
};

// The bell after timeout x 9 ticks and the hang-up after timeout x 19: "after" is the first
// tick past the point, and the wait goes straight to each point rather than polling.
TEST_F(KeyInputTest, BellThenHangUpAfterTheTimeOut) {
    struct Case {
        bool localMode;
        const char* dtr;
    };
    for (const Case c : {Case{false, "01"}, Case{true, ""}}) {
        SCOPED_TRACE(c.localMode);
        ScriptedPlatform p;
        Session session(p);
        p.portOpened = true;
        session.connection.PortActive = true;
        session.switches.LocalMode = c.localMode;
        session.time.StartTick = p.clock().Ticks();
        session.time.AllowedTicks = 60 * 1092;
        int code = abortOf([&] { GetKey(session, 10); });
        EXPECT_EQ(255, code);
        EXPECT_EQ("\a", p.fakePort.Sent());
        EXPECT_EQ(1, p.model.Bells());
        ASSERT_GE(p.waits.size(), 2u);
        EXPECT_EQ(0, p.waits[0].at);
        EXPECT_EQ(91u, p.waits[0].ticks);  // to the bell
        EXPECT_EQ(91, p.waits[1].at);
        EXPECT_EQ(100u, p.waits[1].ticks);  // bell rung, on to the hang-up at 191
        EXPECT_EQ(c.dtr, p.fakePort.dtrLog);
        // Hang-up: DTR down, one second, DTR up, then the abort.
        EXPECT_EQ(c.localMode ? 191 : 191 + 18, p.elapsed());
        EXPECT_LE(p.idleCalls, 4);
    }
}

TEST_F(KeyInputTest, AKeyReturnsAtOnceAndTheNextCallStartsAfresh) {
    platform.script = {{50, "a"}, {130, "b"}};
    EXPECT_EQ("a", GetKey(s, 10));
    EXPECT_EQ(50, platform.elapsed());
    // 80 ticks into the second call, 130 since the first: no bell, the time-out began anew.
    EXPECT_EQ("b", GetKey(s, 10));
    EXPECT_EQ("", platform.fakePort.Sent());
}

TEST_F(KeyInputTest, CallerBeforeLocalKeyboard) {
    platform.fakePort.Feed("r");
    platform.fakeKeyboard.Press("L");
    EXPECT_EQ("r", GetKey(s, 10));
    EXPECT_EQ("L", GetKey(s, 10));  // kept for the next call
}

TEST_F(KeyInputTest, LocalKeys) {
    // Extended keys (F10 included) never leave GetKey; an ordinary key does.
    platform.fakeKeyboard.Press(std::string("\0\x44", 2));
    platform.fakeKeyboard.Press(std::string("\0\x48", 2));
    platform.script = {{5, "local:x"}};
    EXPECT_EQ("x", GetKey(s, 10));
    // Without the local keyboard, local keys are not read.
    s.connection.LocalKeyboard = false;
    platform.fakeKeyboard.Press("y");
    platform.script = {{20, "p"}};
    EXPECT_EQ("p", GetKey(s, 10));
    EXPECT_EQ(1u, platform.fakeKeyboard.keys.size());
}

TEST_F(KeyInputTest, TimeUsedUpGivesTheEmptyKey) {
    // Used up already.
    s.time.AllowedTicks = 0;
    platform.clockPtr->Advance(1);
    EXPECT_EQ("", GetKey(s, 10));
    // Used up while waiting: the wait ends at the allowance, before any bell.
    s.time.StartTick = platform.clock().Ticks();
    s.time.AllowedTicks = 40;
    s.time.TimeWarned = true;
    uint32_t before = platform.clockPtr->ticks;
    EXPECT_EQ("", GetKey(s, 10));
    EXPECT_EQ(41, ElapsedTicks(platform.clockPtr->ticks, before));
    EXPECT_EQ("", platform.fakePort.Sent());
}

// Time-outs above 1724 seconds wrapped in a 16-bit product; they are 32-bit here.
TEST_F(KeyInputTest, LongTimeOutsDoNotWrap) {
    s.time.AllowedTicks = 100000;
    s.time.TimeWarned = true;
    platform.script = {{20000, "k"}};
    EXPECT_EQ("k", GetKey(s, 2000));
    EXPECT_EQ("\a", platform.fakePort.Sent());  // the bell at 18001, no hang-up at 38001
    EXPECT_EQ("", platform.fakePort.dtrLog);
}

TEST_F(KeyInputTest, InputLineEditing) {
    struct Case {
        const char* name;
        std::string keys;
        int max;
        std::string line, sent, shown;
    };
    const Case cases[] = {
        {"stops at the maximum", "abcd\r", 3, "abc", "abc\r\n", "abc"},
        {"backspace on empty sends nothing", "\bx\b\by\r", 5, "y", "x\b \by\r\n", "y"},
        {"other codes and keys ignored",
         "a\tb\x80\x1b[D\x1bOP"
         "c\r",
         5, "abc", "abc\r\n", "abc"},
        {"DEL and Delete erase as BS does",
         "ab\x7f"
         "c\x1b[3~d\r",
         5, "ad", "ab\b \bc\b \bd\r\n", "ad"},
        {"Ctrl-U clears the line", "abc\x15xy\r", 5, "xy", "abc\b \b\b \b\b \bxy\r\n", "xy"},
        {"Ctrl-W erases the last word", "ab cd  \x17x\r", 9, "ab x",
         "ab cd  \b \b\b \b\b \b\b \bx\r\n", "ab x"},
        {"@ kept but not shown", "a@b\r", 5, "a@b", "ab\r\n", "ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScriptedPlatform p;
        Session session(p);
        p.portOpened = true;
        session.connection.PortActive = true;
        session.board.Cfg.SimpleTimeOut = 10;
        session.time.StartTick = p.clock().Ticks();
        session.time.AllowedTicks = 60 * 1092;
        p.fakePort.Feed(c.keys);
        EXPECT_EQ(c.line, InputLine(session, "", c.max, 0));
        EXPECT_EQ(c.sent, p.fakePort.Sent());
        EXPECT_EQ(c.shown, p.model.RowText(1));
    }
}

TEST_F(KeyInputTest, UpBringsBackTheLastLineSent) {
    platform.fakePort.Feed("ab\x1b[Ac\r");  // nothing sent yet: Up does nothing
    EXPECT_EQ("abc", InputLine(s, "", 16, 0));
    EXPECT_EQ("", s.caller.LastLine);  // a line input's answer is no line sent
    // What was typed gives way to the chat's last line, cut to the field; Enter takes it.
    s.caller.LastLine = "Bobby";
    platform.fakePort.Take();
    platform.fakePort.Feed("xy\x1b[A\r");
    EXPECT_EQ("Bob", InputLine(s, "", 3, 0));
    EXPECT_EQ("xy\b \b\b \bBob\r\n", platform.fakePort.Sent());
}

TEST_F(KeyInputTest, InputLineField) {
    s.drop.GraphicsMode = 1;
    platform.fakePort.Feed("Al\r");
    EXPECT_EQ("Al", InputLine(s, "Name: ", 5, 1));
    EXPECT_EQ("Name:      \b\b\b\b\bAl\x1b[0;37;40m\r\n", platform.fakePort.Sent());
    EXPECT_EQ("Name: Al", platform.model.RowText(1));
    EXPECT_EQ(2, platform.model.Row());
}

TEST_F(KeyInputTest, InputLineEndsWhenTheTimeIsUsedUp) {
    s.time.AllowedTicks = 60;
    s.time.TimeWarned = true;
    platform.script = {{10, "h"}, {20, "i"}};
    EXPECT_EQ("hi", InputLine(s, "> ", 10, 0));
    EXPECT_EQ("> hi\r\n", platform.fakePort.Sent());
    EXPECT_EQ(61, platform.elapsed());
}

}  // namespace
}  // namespace mx
