/*
 * Feeds the bytes ConsoleRenderer draws from a ScreenModel to an emulated terminal and compares
 * what that terminal shows with the model. Each Draw builds on the ones before it, and an
 * unchanged screen sends nothing, so a terminal has to receive every Draw result in order or the
 * two drift apart. The emulator needs libvterm; without MX_HAVE_VTERM a single placeholder test is
 * built.
 */
#include "platform/console_renderer.h"

#include <gtest/gtest.h>

#include "support/required_tools.h"
#include "utf8_terminal.h"

namespace mx {
namespace {

#ifdef MX_HAVE_VTERM
using test::Terminal;

// The status bar on the bottom row and the text area above it, as the program draws them.
void drawBar(ScreenModel& m, std::string_view text) {
    m.SetWindow(1, m.Rows());
    m.SetColor(15, 1);
    m.GotoRC(m.Rows(), 1);
    m.Write(std::string(80, ' '));
    m.GotoRC(m.Rows(), 2);
    m.Write(text);
    // From here the window ends one row above the bar, so text scrolled by later writes leaves it
    // in place.
    m.SetWindow(1, m.Rows() - 1);
    m.GotoRC(1, 1);
    m.SetColor(7, 0);
}
#endif

}  // namespace

#ifdef MX_HAVE_VTERM

TEST(ConsoleRenderer, ColoursAndEveryGlyph) {
    ScreenModel m(25, 80);
    for (int fg = 0; fg < 16; ++fg) {
        // Pairs each foreground with its mirror, such as 1 on 14, so all sixteen values occur once
        // as foreground and once as background.
        m.SetColor(fg, 15 - fg);
        m.Write("Ab");
    }
    m.NewLine();
    m.SetColor(14, 4);
    std::string glyphs;
    for (int b = 1; b < 256; ++b)
        if (b != 7 && b != 8 && b != 10 && b != 12 && b != 13) glyphs += static_cast<char>(b);
    m.Write(glyphs);  // wraps over several rows
    m.GotoRC(20, 33);

    Terminal term(25, 80);
    ConsoleRenderer r(-1);
    term.Feed(r.Draw(m));
    EXPECT_TRUE(term.Shows(m));
    EXPECT_EQ("", r.Draw(m));  // nothing changed, nothing sent
}

TEST(ConsoleRenderer, ScrollingTextAreaLeavesTheBarAlone) {
    ScreenModel m(25, 80);
    drawBar(m, "Murmurix v3.00 \xb3 TEST CALLER");
    Terminal term(25, 80);
    ConsoleRenderer r(-1);
    std::string first = r.Draw(m);
    term.Feed(first);
    const size_t full = first.size();
    for (int line = 1; line <= 60; ++line) {
        m.SetColor(line % 15 + 1, 0);
        m.Write("line " + std::to_string(line) + " of the chat, with some words after it");
        m.NewLine();
        if (line % 7 == 0 || line > 50) {
            std::string bytes = r.Draw(m);
            term.Feed(bytes);
            ASSERT_TRUE(term.Shows(m)) << "after line " << line;
            // One more line costs about one row, not the whole screen.
            if (line > 50) {
                EXPECT_LT(bytes.size() * 8, full) << "line " << line;
            }
        }
    }
    // 0x1F is background 1 in the high four bits and foreground 15 in the low four, as drawBar set
    // them.
    EXPECT_EQ(0x1F, m.At(25, 2).attr);
}

TEST(ConsoleRenderer, NarrowTerminalGetsTheLeftColumnsWithoutWrapping) {
    ScreenModel m(25, 80);
    // Fills row 1 exactly, so "next" lands on row 2. If all 80 columns were sent, the last 20
    // would wrap on the 60-column terminal.
    m.Write(std::string(80, 'x'));
    m.Write("next");
    Terminal term(25, 60);
    ConsoleRenderer r(-1, 60);
    term.Feed(r.Draw(m));
    EXPECT_TRUE(term.Shows(m));
}

TEST(ConsoleRenderer, InvalidateRepairsAGarbledTerminal) {
    ScreenModel m(25, 80);
    m.SetColor(10, 0);
    m.Write("keep this");
    Terminal term(25, 80);
    ConsoleRenderer r(-1);
    term.Feed(r.Draw(m));
    // This goes past the renderer, and the model has not changed, so without Invalidate the next
    // Draw would send nothing.
    term.Feed("\x1b[2J\x1b[5;5Hjunk");
    r.Invalidate();
    term.Feed(r.Draw(m));
    EXPECT_TRUE(term.Shows(m));
}

TEST(ConsoleRenderer, BellRingsOnce) {
    ScreenModel m(25, 80);
    ConsoleRenderer r(-1);
    r.Draw(m);
    m.Write("\a\a");
    std::string bytes = r.Draw(m);
    EXPECT_EQ(1, std::count(bytes.begin(), bytes.end(), '\a'));
}

#else
// The tests above are built only with libvterm; without it this one stands for them.
TEST(ConsoleRenderer, NeedsTerminalEmulator) { MX_REQUIRE_VTERM(); }
#endif

}  // namespace mx
