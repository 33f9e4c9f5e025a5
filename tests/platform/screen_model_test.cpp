#include "platform/screen_model.h"

#include <gtest/gtest.h>

#include "support/required_tools.h"
#include "support/vterm_screen.h"

namespace mx {
namespace {

std::string lineOf(int row) { return "row " + std::to_string(row); }

// Bytes written to the model show what a terminal shows for the same bytes: wrapping at the
// last column, carriage return, line feed, backspace, scrolling at the bottom.
TEST(ScreenModel, ShowsWhatATerminalShows) {
    MX_REQUIRE_VTERM();
    const std::string full(80, 'a');
    struct Case {
        std::string name, bytes;
    };
    const Case cases[] = {
        {"carriage return overwrites", "abcdef\rXY"},
        {"line feed keeps the column", "abc\ndef\r\nghi"},
        {"backspace", "abc\b\bZ\b\b\b\bQ"},
        {"wrap at column 80", std::string(85, 'w') + "\r\nnext"},
        {"exactly 80 then CR LF", full + "\r\nnext"},
        {"exactly 80 then more", full + "b"},
        {"exactly 80 then CR", full + "\rX"},
        {"exactly 80 then LF", full + "\nb"},
        {"scrolls at the bottom",
         [] {
             std::string s;
             for (int i = 1; i <= 40; ++i) s += lineOf(i) + "\r\n";
             return s + "end";
         }()},
        {"a bell prints nothing", "a\ab"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ScreenModel model(25, 80);
        test::VtermScreen terminal(25, 80);
        model.Write(c.bytes);
        terminal.Feed(c.bytes);
        EXPECT_EQ(terminal.Text(), model.Text());
        EXPECT_EQ(terminal.CursorRow(), model.Row());
        EXPECT_EQ(std::min(terminal.CursorCol(), 80), std::min(model.Col(), 80));
    }
}

TEST(ScreenModel, LineFeedAfterAFullRowGoesDownOnlyOnce) {
    ScreenModel model(25, 80);
    model.Write(std::string(80, 'a') + "\nb");
    EXPECT_EQ('b', model.At(2, 80).ch);
    EXPECT_EQ("", model.RowText(3));
}

TEST(ScreenModel, ColoursStayWithTheCells) {
    ScreenModel model(25, 80);
    model.Write("grey");
    model.SetColor(14, 1);
    model.Write("Y");
    model.SetColor(15, 9);  // bright backgrounds are kept as given
    model.Write("Z");
    EXPECT_EQ(0x07, model.At(1, 1).attr);
    EXPECT_EQ(0x1E, model.At(1, 5).attr);
    EXPECT_EQ(0x9F, model.At(1, 6).attr);
    EXPECT_EQ(0x9F, model.Attr());
    model.SetColor(0x17, 0x20);  // out of range: only the low four bits count
    EXPECT_EQ(0x07, model.Attr());
}

// The text area above a status row: output scrolls inside it and never touches the row.
TEST(ScreenModel, WindowScrollsAndKeepsTheStatusRow) {
    ScreenModel model(25, 80);
    model.GotoRC(25, 1);
    model.Write("status bar");
    model.SetWindow(1, 24);
    EXPECT_EQ(24, model.Row());  // the cursor is kept inside the area
    model.GotoRC(1, 1);
    model.ClearDirty();
    model.SetColor(7, 4);
    for (int i = 1; i <= 30; ++i) {
        model.Write(lineOf(i));
        model.NewLine();
    }
    EXPECT_EQ("status bar", model.RowText(25));
    EXPECT_FALSE(model.RowDirty(25));
    EXPECT_EQ(lineOf(8), model.RowText(1));
    EXPECT_EQ(lineOf(30), model.RowText(23));
    EXPECT_EQ("", model.RowText(24));
    EXPECT_EQ(0x47, model.At(24, 1).attr);  // the new row is blank in the current colour
    EXPECT_EQ(24, model.Row());
    EXPECT_EQ(1, model.Col());

    model.ClearWindow();
    EXPECT_EQ("status bar", model.Text().substr(model.Text().rfind('\n') + 1));
    EXPECT_EQ("", model.RowText(1));
    EXPECT_EQ(1, model.Row());
    EXPECT_EQ(0x47, model.At(12, 40).attr);
}

TEST(ScreenModel, CursorMovesStayOnTheScreen) {
    ScreenModel model(25, 80);
    model.Write("abc");
    model.CursorLeft(10);
    EXPECT_EQ(1, model.Col());
    model.GotoRC(99, 0);
    EXPECT_EQ(25, model.Row());
    EXPECT_EQ(1, model.Col());
    model.GotoRC(3, 200);
    EXPECT_EQ(80, model.Col());
    model.Write("\b\b\b\b");
    EXPECT_EQ(76, model.Col());
}

TEST(ScreenModel, ChangesAreSeenByARenderer) {
    ScreenModel model(25, 80);
    model.ClearDirty();
    const uint64_t before = model.Version();
    model.GotoRC(3, 1);
    model.Write("x");
    EXPECT_GT(model.Version(), before);
    for (int r = 1; r <= 25; ++r) EXPECT_EQ(r == 3, model.RowDirty(r)) << r;
    model.ClearDirty();
    model.Write("\a\a\f");  // the bell rings locally; a form feed is the caller's only
    EXPECT_EQ(2, model.Bells());
    EXPECT_EQ("x", model.RowText(3));
    EXPECT_EQ(2, model.Col());
}

TEST(ScreenModel, ResizeStartsAFreshScreen) {
    ScreenModel model(25, 80);
    model.SetWindow(1, 24);
    model.GotoRC(24, 10);
    model.Write("text");
    model.Resize(50);
    EXPECT_EQ(50, model.Rows());
    EXPECT_EQ(1, model.WindowTop());
    EXPECT_EQ(50, model.WindowBottom());
    EXPECT_EQ("", model.Text());
    model.Resize(0);  // a terminal reporting no size still leaves a usable screen
    EXPECT_GE(model.Rows(), 2);
    model.Write(std::string(200, 'z'));
    EXPECT_FALSE(model.Text().empty());
}

}  // namespace
}  // namespace mx
