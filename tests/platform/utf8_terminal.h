/*
 * Bytes given to Feed go through the emulator, which keeps its own grid of cells and its cursor;
 * the reading methods take that state back out, and Shows compares it with a ScreenModel, stopping
 * at the first difference. Rows and columns count from 1 for callers, as in the model, and from 0
 * inside libvterm. Without MX_HAVE_VTERM none of the class is compiled.
 */
#pragma once
// The sysop's terminal for the console tests: a real emulator (libvterm) taking UTF-8, as a
// Linux terminal does, and a check that it shows exactly what a screen model holds.
#ifdef MX_HAVE_VTERM
#include <gtest/gtest.h>
#include <vterm.h>

#include <algorithm>
#include <string>

#include "platform/cp437.h"
#include "platform/screen_model.h"

namespace mx::test {

// The sysop's terminal: a real emulator taking UTF-8, as a Linux terminal does.
class Terminal {
public:
    Terminal(int rows, int cols) : rows_(rows), cols_(cols), vt_(vterm_new(rows, cols)) {
        vterm_set_utf8(vt_, 1);
        // The screen belongs to vt_, so the destructor frees only vt_. libvterm needs the reset
        // before the screen is first used.
        screen_ = vterm_obtain_screen(vt_);
        vterm_screen_reset(screen_, 1);
    }
    ~Terminal() { vterm_free(vt_); }
    void Feed(const std::string& bytes) { vterm_input_write(vt_, bytes.data(), bytes.size()); }

    VTermScreenCell cell(int row, int col) const {
        VTermScreenCell c{};
        vterm_screen_get_cell(screen_, VTermPos{row - 1, col - 1}, &c);
        return c;
    }
    /// Row r as UTF-8, trailing blanks removed.
    std::string rowText(int row) const {
        std::string out;
        for (int c = 1; c <= cols_; ++c) {
            VTermScreenCell got = cell(row, c);
            // A cell never written holds code 0, which becomes a blank so that later text keeps
            // its column.
            AppendUtf8(out, got.chars[0] ? got.chars[0] : U' ');
        }
        while (!out.empty() && out.back() == ' ') out.pop_back();
        return out;
    }
    int CursorRow() const { return cursor().row + 1; }
    int CursorCol() const { return cursor().col + 1; }

    // Every cell the terminal can show agrees with the model: glyph, foreground, background.
    ::testing::AssertionResult Shows(const ScreenModel& model) const {
        // PC colours have blue in bit 0 and red in bit 2, ANSI the reverse, so 1 becomes 4 and 6
        // becomes 3; bit 3, brightness, is added back afterwards.
        static const int ansiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};
        for (int r = 1; r <= model.Rows(); ++r) {
            for (int c = 1; c <= std::min(cols_, model.Cols()); ++c) {
                const Cell& want = model.At(r, c);
                VTermScreenCell got = cell(r, c);
                char32_t cp = got.chars[0] ? got.chars[0] : U' ';
                if (cp != Cp437CodePoint(want.ch) && !(want.ch == 0 && cp == U' '))
                    return ::testing::AssertionFailure()
                           << "row " << r << " col " << c << ": U+" << std::hex
                           << static_cast<uint32_t>(cp) << " instead of byte " << int(want.ch);
                // The low four bits are the foreground, the high four the background: 0x1E gives
                // 14 and 1, expected as ANSI 11 and 4.
                int fg = want.attr & 15, bg = want.attr >> 4;
                // The index is meaningful only in an indexed colour, so this check must come
                // before idx is read.
                if (!VTERM_COLOR_IS_INDEXED(&got.fg) || !VTERM_COLOR_IS_INDEXED(&got.bg))
                    return ::testing::AssertionFailure()
                           << "row " << r << " col " << c << ": default colour";
                int wantFg = ansiOfPc[fg & 7] + (fg & 8), wantBg = ansiOfPc[bg & 7] + (bg & 8);
                if (got.fg.indexed.idx != wantFg || got.bg.indexed.idx != wantBg)
                    return ::testing::AssertionFailure()
                           << "row " << r << " col " << c << ": colours " << int(got.fg.indexed.idx)
                           << "/" << int(got.bg.indexed.idx) << " instead of " << wantFg << "/"
                           << wantBg;
            }
        }
        // The model can be wider than the terminal, whose cursor stops at its last column: model
        // column 90 is expected at 80 on an 80-column terminal.
        int wantCol = std::min(model.Col(), cols_);
        if (CursorRow() != model.Row() || CursorCol() != wantCol)
            return ::testing::AssertionFailure()
                   << "cursor at " << CursorRow() << "," << CursorCol() << " instead of "
                   << model.Row() << "," << wantCol;
        return ::testing::AssertionSuccess();
    }

private:
    VTermPos cursor() const {
        VTermPos pos{};
        vterm_state_get_cursorpos(vterm_obtain_state(vt_), &pos);
        return pos;
    }
    int rows_, cols_;
    VTerm* vt_;
    VTermScreen* screen_;
};

}  // namespace mx::test
#endif
