#pragma once
// The local console as a model: 80 columns of cells with colour attributes, a scrolling text
// area (window), a cursor.  The output writer and the status line draw on it; a renderer
// (console_renderer.h) shows it on a real terminal, and tests read it directly.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Cell {
    uint8_t ch = ' ';     // CP437 byte
    uint8_t attr = 0x07;  // foreground in the low nibble, background in the high nibble
};

class ScreenModel {
public:
    explicit ScreenModel(int rows = 25, int cols = 80);

    int Rows() const { return rows_; }
    int Cols() const { return cols_; }
    /// Changes the number of rows (a resized terminal); the window becomes the whole screen.
    void Resize(int rows);

    /// Current colour for written text: foreground 0-15, background 0-15.
    void SetColor(int fg, int bg);
    uint8_t Attr() const { return attr_; }

    /// The scrolling text area, rows top..bottom (1-based, inclusive).
    void SetWindow(int top, int bottom);
    int WindowTop() const { return top_; }
    int WindowBottom() const { return bottom_; }
    /// Blanks the text area in the current colour; cursor to its first row, column 1.
    void ClearWindow();

    /// Cursor position, 1-based.
    void GotoRC(int row, int col);
    int Row() const { return row_; }
    int Col() const { return col_; }

    /// Writes CP437 bytes at the cursor: CR to column 1, LF to the next row (scrolling the
    /// window at its bottom), BS one column left, BEL counted as a beep, FF ignored; any other
    /// byte is a glyph.  Writing past column 80 continues on the next row.
    void Write(std::string_view bytes);
    void NewLine();  // CR + LF
    void CarriageReturn();
    void CursorLeft(int columns);  // stops at column 1

    const Cell& At(int row, int col) const;  // 1-based
    /// The CP437 bytes of a row with trailing spaces removed.
    std::string RowText(int row) const;
    /// Every row's text joined with '\n' (trailing empty rows dropped), for tests.
    std::string Text() const;

    /// Bumped on every change; renderers compare it.
    uint64_t Version() const { return version_; }
    bool RowDirty(int row) const { return dirty_[row - 1]; }
    void ClearDirty();
    /// Number of bells written so far (the local speaker).
    int Bells() const { return bells_; }

private:
    void scrollWindow();
    void touch(int row);
    int rows_, cols_;
    std::vector<Cell> cells_;
    std::vector<bool> dirty_;
    uint8_t attr_ = 0x07;
    int top_ = 1, bottom_;
    int row_ = 1, col_ = 1;
    uint64_t version_ = 0;
    int bells_ = 0;
};

}  // namespace mx
