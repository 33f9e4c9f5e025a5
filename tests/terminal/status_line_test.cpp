/*
 * Draws the status bar on a fake platform and reads back the rows, colours, cursor and text window
 * of its screen model. Sessions are filled by setUp with a known caller, port and speed, so the
 * expected bar text is fixed. The arrangement under test is that the window for ordinary text ends
 * one row above the bar, so scrolling text leaves the bar alone.
 */
#include "terminal/status_line.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "terminal/output.h"
#include "visit/session.h"

namespace mx {
namespace {

constexpr const char* kStatus =
    " Murmurix v3.00 \xb3 TEST CALLER \xb3 Tester \xb3 COM2, 38400 \xb3 F10=User Off";

class StatusLineTest : public ::testing::Test {
protected:
    StatusLineTest() { setUp(platform, s); }
    // Static, so that the table test can prepare a platform and session of its own for each case.
    // The names carry trailing blanks that the expected text lacks, and 60 * 1092 ticks is an hour
    // at 18.2 a second.
    static void setUp(test::FakePlatform& p, Session& session) {
        p.portOpened = true;
        session.connection.PortActive = true;
        session.board.Cfg.StatusLine = 1;
        session.drop.GraphicsMode = 1;
        session.drop.CallerName = "TEST CALLER              ";
        session.MyUser.Handle = "Tester          ";
        session.drop.ComPort = 2;
        session.drop.ConnectBaud = 38400;
        session.time.StartTick = p.clock().Ticks();
        session.time.AllowedTicks = 60 * 1092;
    }
    // The session is built on the platform, so platform must stay declared first.
    test::FakePlatform platform;
    Session s{platform};
};

bool barOnRow(const ScreenModel& m, int row) {
    for (int c = 1; c <= 80; ++c)
        if (m.At(row, c).attr != 0x1F) return false;
    return true;
}

}  // namespace

TEST_F(StatusLineTest, StatusTextLayout) { EXPECT_EQ(kStatus, StatusText(s)); }

TEST_F(StatusLineTest, ClearScreenDrawsTheBarBelowTheTextArea) {
    ScreenModel& m = platform.model;
    m.Write("old text");
    ClearScreen(s);
    EXPECT_EQ(std::string(" ") + kStatus, m.RowText(25));  // from column 2
    EXPECT_TRUE(barOnRow(m, 25));
    EXPECT_EQ("", m.RowText(1));
    EXPECT_EQ(1, m.WindowTop());
    EXPECT_EQ(24, m.WindowBottom());
    EXPECT_EQ(1, m.Row());
    EXPECT_EQ(1, m.Col());
    EXPECT_EQ(kStatus, s.output.StatusText);
    EXPECT_EQ("\f\x1b[2J\x1b[H", platform.fakePort.Sent());  // the caller never gets the bar
}

TEST_F(StatusLineTest, SettingsRowsAndColours) {
    struct Case {
        const char* name;
        int statusLine;
        int rows;
        int graphics;
        // The bar's row; 0 means no bar, and then the whole screen must be blank.
        int bar;
        int bottom;
        uint8_t after;
    };
    const Case cases[] = {
        {"no status line", 0, 25, 1, 0, 25, 0x07},
        {"50 rows", 1, 50, 1, 50, 49, 0x1F},  // with colour the bar's colour stays set
        {"plain caller", 1, 25, 0, 25, 24, 0x07},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::FakePlatform p;
        Session session(p);
        setUp(p, session);
        p.model.Resize(c.rows);
        session.board.Cfg.StatusLine = static_cast<int16_t>(c.statusLine);
        session.drop.GraphicsMode = static_cast<int16_t>(c.graphics);
        ClearScreen(session);
        EXPECT_EQ(c.rows, ScreenRows(session));
        EXPECT_EQ(c.bottom, p.model.WindowBottom());
        EXPECT_EQ(c.after, p.model.Attr());
        if (c.bar) {
            EXPECT_TRUE(barOnRow(p.model, c.bar));
        } else {
            EXPECT_EQ("", p.model.Text());
        }
    }
}

TEST_F(StatusLineTest, LongTextIsCutAndTheLastTextIsRemembered) {
    ScreenModel& m = platform.model;
    std::string longText(100, 'x');
    DrawStatusLine(s, longText);
    // Column 1 stays blank, so 79 of the 100 characters fit, in columns 2 to 80.
    EXPECT_EQ(" " + std::string(79, 'x'), m.RowText(25));
    DrawStatusLine(s, "short");
    // An empty text stands for the one drawn last.
    DrawStatusLine(s, "");
    EXPECT_EQ(" short", m.RowText(25));
    EXPECT_EQ("short", s.output.StatusText);
}

TEST_F(StatusLineTest, ChatTextScrollsAboveTheBar) {
    ScreenModel& m = platform.model;
    ClearScreen(s);
    for (int i = 1; i <= 40; ++i) OutText(s, "@0E@line " + std::to_string(i), LineEnd::NewLine);
    EXPECT_EQ(std::string(" ") + kStatus, m.RowText(25));
    EXPECT_TRUE(barOnRow(m, 25));
    EXPECT_EQ("line 40", m.RowText(23));
    EXPECT_EQ("line 18", m.RowText(1));
    EXPECT_EQ(0x0E, m.At(23, 1).attr);
    EXPECT_EQ(24, m.Row());
}

TEST_F(StatusLineTest, BarStaysWhereItIs) {
    ScreenModel& m = platform.model;
    // A caller name from a drop file with control bytes in it, and a cursor left on the
    // bottom row: neither may move text onto the bar.
    s.drop.CallerName = "BAD\nNAME\r";
    m.GotoRC(25, 5);
    ClearScreen(s);
    m.GotoRC(25, 5);
    DrawStatusLine(s, "");
    // Drawing takes the cursor off the bar's row to the last row of the window and keeps its
    // column, so the text typed next scrolls above the bar.
    EXPECT_EQ(24, m.Row());
    EXPECT_EQ(5, m.Col());
    OutText(s, "typed", LineEnd::NewLine);
    EXPECT_TRUE(barOnRow(m, 25));
    EXPECT_NE(std::string::npos, m.RowText(25).find("BAD NAME"));
}

}  // namespace mx
