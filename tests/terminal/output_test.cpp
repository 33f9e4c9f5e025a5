#include "terminal/output.h"

#include <gtest/gtest.h>

#include "files/shared_files.h"
#include "files/text_codes.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "support/fake_platform.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"
#include "support/vterm_screen.h"
#include "visit/session.h"

namespace mx {
namespace {

// PC colour number -> ANSI palette index, as a caller's terminal shows the colour.
int ansiOf(int pc) {
    static constexpr int kAnsi[8] = {0, 4, 2, 6, 1, 5, 3, 7};
    return kAnsi[pc & 7] + (pc & 8);
}

// A caller on the port with an ANSI terminal, an hour to go and no status line.
class OutputTest : public ::testing::Test {
protected:
    OutputTest() {
        platform.portOpened = true;
        s.connection.PortActive = true;
        s.drop.GraphicsMode = 1;
        s.board.Cfg.SimpleTimeOut = 60;
        s.board.Cfg.StatusLine = 0;
        s.time.StartTick = platform.clock().Ticks();
        s.time.AllowedTicks = 60 * 1092;
    }
    std::string sent() { return platform.fakePort.Take(); }
    ScreenModel& screen() { return platform.model; }
    void startRecording() {
        s.output.record.Open(dir.file("MURMURIX.REC"), OpenMode::AppendCreate);
        s.output.Recording = true;
    }
    std::string recorded() { return dir.read("MURMURIX.REC"); }

    test::TempDir dir;
    test::FakePlatform platform;
    Session s{platform};
};

TEST_F(OutputTest, ColourCodes) {
    struct Case {
        std::string code, ansi;
        int fg, bg;
    };
    const Case cases[] = {
        {"07", "\x1b[0;37;40m", 7, 0},
        {"0F", "\x1b[1;37;40m", 15, 0},
        {"1F", "\x1b[1;37;44m", 15, 1},
        {"1f", "\x1b[1;37;44m", 15, 1},  // lower-case digits
        {"0C", "\x1b[1;31;40m", 12, 0},
        {"0E", "\x1b[1;33;40m", 14, 0},
        {"9F", "\x1b[1;37;40m", 15, 9},  // bright backgrounds reach the caller as black
        {"5D", "\x1b[1;35;45m", 13, 5},
        {"02", "\x1b[0;32;40m", 2, 0},
        {"61", "\x1b[0;34;43m", 1, 6},
        {"zz", "\x1b[0;30;40m", 0, 0},  // no hex digit: 0, black on black
        {"4z", "\x1b[0;31;40m", 4, 0},  // the leading digit only: 0x4, red
        {"z4", "\x1b[0;30;40m", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        OutText(s, "@" + c.code + "@x", LineEnd::None);
        EXPECT_EQ(c.ansi + "x", sent());
        EXPECT_EQ(c.fg | (c.bg << 4), screen().At(screen().Row(), screen().Col() - 1).attr);
        int fg = -1, bg = -1;
        EXPECT_EQ(c.ansi, AnsiColour(c.code, fg, bg));
        EXPECT_EQ(c.fg, fg);
        EXPECT_EQ(c.bg, bg);
    }
}

TEST_F(OutputTest, CodeGrammar) {
    struct Case {
        std::string text, caller, screen;
        int bells;
    };
    const Case cases[] = {
        {"Hello@", "Hello", "Hello", 0},
        {"a@b@c", "ac", "ac", 0},
        {"@@", "", "", 0},
        {"@SUB@gone", "gone", "gone", 0},  // unknown codes vanish
        {"a@7@b", "ab", "ab", 0},          // one character is no colour code
        {"a@123@b", "ab", "ab", 0},
        {"x@CLS", "x", "x", 0},           // a code still open at the end is dropped
        {"@0123456789@z", "z", "z", 0},   // ten characters: still a code
        {"@0123456789A@z", "z", "z", 0},  // eleven, closed by the twelfth
        // Past ten characters the code is abandoned: its characters and the one that showed
        // it are plain text; only the opening "@" is lost.
        {"@ABCDEFGHIJKL", "ABCDEFGHIJKL", "ABCDEFGHIJKL", 0},
        {"@ABCDEFGHIJKLMN@0C@!", "ABCDEFGHIJKLMN\x1b[1;31;40m!", "ABCDEFGHIJKLMN!", 0},
        {"1@ABCDEFGHIJK@x@2", "1x", "1x", 0},  // eleven and "@": an unknown code
        {"1@ABCDEFGHIJKL@x@2", "1ABCDEFGHIJKL2", "1ABCDEFGHIJKL2", 0},  // then "@x@" is one
        {"a@0C@b@BEEP@c", "a\x1b[1;31;40mb\ac", "abc", 0},  // the bell is the caller's only
        {"@beep@@Beep@", "\a\a", "", 0},
        {"ring\a", "ring\a", "ring", 1},  // control bytes pass to every output
        {"ab\bc", "ab\bc", "ac", 0},
        {"\x1b[1mraw", "\x1b[1mraw", "\x1b[1mraw", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        test::FakePlatform fresh;
        fresh.portOpened = true;
        Session t(fresh);
        t.connection.PortActive = true;
        t.drop.GraphicsMode = 1;
        OutText(t, c.text, LineEnd::None);
        EXPECT_EQ(c.caller, fresh.fakePort.Sent());
        EXPECT_EQ(c.screen, fresh.model.RowText(1));
        EXPECT_EQ(c.bells, fresh.model.Bells());
        // WithoutCodes keeps what the screen shows (control bytes aside, which it keeps).
        if (c.text.find_first_of("\a\b") == std::string::npos) {
            EXPECT_EQ(c.screen, WithoutCodes(c.text));
        }
    }
}

TEST_F(OutputTest, PlainCallersGetNoColours) {
    for (int16_t mode : {0, -1}) {
        s.drop.GraphicsMode = mode;
        OutText(s, "@0C@red@1F@white@beep@", LineEnd::NewLine);
        EXPECT_EQ(
            "red"
            "white\a\r\n",
            sent());
        EXPECT_EQ(0x07, screen().At(screen().Row() - 1, 1).attr);
    }
}

TEST_F(OutputTest, LineEnds) {
    OutText(s, "", LineEnd::NewLine);
    EXPECT_EQ("\r\n", sent());
    EXPECT_EQ(2, screen().Row());
    OutText(s, "abc", LineEnd::Return);
    EXPECT_EQ("abc\r", sent());
    EXPECT_EQ(1, screen().Col());
    OutText(s, "X", LineEnd::None);
    EXPECT_EQ("Xbc", screen().RowText(2));
    EXPECT_EQ(2, screen().Col());
}

TEST_F(OutputTest, NothingReachesTheCallerBeforeThePortIsActive) {
    s.connection.PortActive = false;
    OutText(s, "@0C@local only@BEEP@", LineEnd::NewLine);
    EraseChars(s, 2);
    ClearLine(s);
    EXPECT_EQ("", sent());
    EXPECT_EQ("local only", screen().RowText(1));
}

TEST_F(OutputTest, RecordingHoldsTextAndLineEndsOnly) {
    startRecording();
    OutText(s, "@0C@Hi @BEEP@there", LineEnd::NewLine);
    OutText(s, "x", LineEnd::Return);
    OutText(s, "ab", LineEnd::None);
    EraseChars(s, 2);
    ClearLine(s);
    s.drop.GraphicsMode = 0;
    ClearLine(s);
    EXPECT_EQ(
        "Hi there\r\nx\r"
        "ab"
        "\b \b\r\n\b \b\r\n"
        "\r\x1b[K\r\n" +
            [] {
                std::string r;
                for (int i = 0; i < 80; ++i) r += "\b \b\r\n";
                return r;
            }(),
        recorded());
}

TEST_F(OutputTest, ClearScreenCode) {
    OutText(s, "first", LineEnd::NewLine);
    OutText(s, "before@cls@after", LineEnd::None);
    // ANSI callers get the erase and the cursor home after the form feed, which an xterm-type
    // terminal takes for a line feed.
    EXPECT_EQ("first\r\nbefore\f\x1b[2J\x1b[Hafter", sent());
    EXPECT_EQ("after", screen().Text());
    EXPECT_EQ(6, screen().Col());
    OutText(s, "@Cls@", LineEnd::None);
    EXPECT_EQ("", screen().Text());
    // A caller without graphics gets the form feed only.
    s.drop.GraphicsMode = 0;
    platform.fakePort.Take();
    OutText(s, "@CLS@", LineEnd::None);
    EXPECT_EQ("\f", sent());
}

TEST_F(OutputTest, EraseChars) {
    OutText(s, "x", LineEnd::None);
    EraseChars(s, 3);  // the local cursor stops at column 1; the caller still gets three
    EXPECT_EQ("x\b \b\b \b\b \b", sent());
    EXPECT_EQ(1, screen().Col());
    EXPECT_EQ("", screen().RowText(1));
    OutText(s, "abcd", LineEnd::None);
    EraseChars(s, 2);
    EXPECT_EQ("ab", screen().RowText(1));
    EXPECT_EQ(3, screen().Col());
}

TEST_F(OutputTest, ClearLine) {
    OutText(s, "half-typed line", LineEnd::None);
    sent();
    EXPECT_EQ(1, ClearLine(s));
    EXPECT_EQ("\r\x1b[K", sent());
    EXPECT_EQ("", screen().RowText(1));
    EXPECT_EQ(1, screen().Col());

    s.drop.GraphicsMode = 0;
    OutText(s, "again", LineEnd::None);
    sent();
    EXPECT_EQ(1, ClearLine(s));
    std::string groups;
    for (int i = 0; i < 80; ++i) groups += "\b \b";
    EXPECT_EQ(groups, sent());
    EXPECT_EQ("", screen().RowText(1));
}

TEST_F(OutputTest, MorePromptAnswers) {
    struct Case {
        std::string keys;
        int stop, prompts;
    };
    const Case cases[] = {
        {"c", 0, 1},  {"C", 0, 1}, {"\r", 0, 1}, {"s", 1, 1},
        {"S", 1, 1},  {"x", 0, 2},  // then "c" below: any other key shows the prompt again
        {"?q", 0, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        platform.fakePort.Feed(c.keys);
        if (c.prompts > 1) platform.fakePort.Feed("c");
        s.output.StopFlag = 7;
        MorePrompt(s);
        EXPECT_EQ(c.stop, s.output.StopFlag);
        std::string bytes = sent();
        int prompts = 0;
        for (size_t at = 0; (at = bytes.find("- More -", at)) != std::string::npos; ++at) ++prompts;
        EXPECT_EQ(c.prompts, prompts);
        EXPECT_TRUE(platform.fakePort.input.empty());
    }
}

TEST_F(OutputTest, MorePromptStopsWhenTimeIsUsedUp) {
    s.time.AllowedTicks = 0;
    platform.fakeClock().Advance(10);
    OutText(s, "@PAUSE@", LineEnd::None);
    EXPECT_EQ(1, s.output.StopFlag);
}

// What the caller's terminal and the local screen show after the same output.
TEST_F(OutputTest, CallerTerminalAndLocalScreenAgree) {
    MX_REQUIRE_VTERM();
    test::VtermScreen caller(25, 80);
    OutText(s, "@07@plain @0C@red @1E@yellow-on-blue @02@green", LineEnd::NewLine);
    OutText(s, "still green @0F@white", LineEnd::NewLine);
    caller.Feed(sent());
    EXPECT_EQ("plain red yellow-on-blue green", caller.Row(1));
    EXPECT_EQ("still green white", caller.Row(2));
    for (int r = 1; r <= 2; ++r)
        for (int c = 1; c <= static_cast<int>(caller.Row(r).size()); ++c) {
            if (caller.Row(r)[static_cast<size_t>(c - 1)] == ' ') continue;
            SCOPED_TRACE(testing::Message() << "row " << r << " column " << c);
            EXPECT_EQ(caller.Row(r)[static_cast<size_t>(c - 1)],
                      static_cast<char>(screen().At(r, c).ch));
            EXPECT_EQ(ansiOf(screen().At(r, c).attr & 0x0F), caller.ForegroundAt(r, c));
        }
    EXPECT_EQ(ansiOf(12), caller.ForegroundAt(1, 7));
    EXPECT_EQ(0x1E, screen().At(1, 11).attr);
}

TEST_F(OutputTest, MorePromptIsErasedOnTheCallersScreen) {
    MX_REQUIRE_VTERM();
    test::VtermScreen caller(25, 80);
    platform.fakePort.Feed("xc");
    OutText(s, "line one", LineEnd::NewLine);
    OutText(s, "@PAUSE@@07@next", LineEnd::NewLine);
    caller.Feed(sent());
    EXPECT_EQ("line one", caller.Row(1));
    EXPECT_EQ("next", caller.Row(2));
    EXPECT_EQ(3, caller.CursorRow());
    EXPECT_EQ("next", screen().RowText(2));
    EXPECT_EQ(0x07, screen().At(2, 1).attr);
}

}  // namespace
}  // namespace mx
