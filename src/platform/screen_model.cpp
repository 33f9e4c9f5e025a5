/*
 * Keeps a character screen in memory as one row-major vector of cells, with 1-based rows and
 * columns outside and 0-based indexes inside. Write turns bytes into cells and cursor moves, and
 * NewLine scrolls the window when the cursor stands on its last row. Changes to cells pass through
 * touch, which marks the row dirty and raises the version, so a reader can tell that something
 * changed and which rows to redraw until ClearDirty.
 */
#include "platform/screen_model.h"

#include <algorithm>

namespace mx {

// rows_ and cols_ are declared before the vectors, so these are sized from the corrected row
// count. Every row starts dirty, which makes a first drawing complete.
ScreenModel::ScreenModel(int rows, int cols)
    : rows_(std::max(rows, 2)),
      cols_(cols),
      cells_(static_cast<size_t>(rows_ * cols_)),
      dirty_(static_cast<size_t>(rows_), true),
      bottom_(rows_) {}

void ScreenModel::Resize(int rows) {
    rows_ = std::max(rows, 2);
    // Old text is not carried over: every cell becomes a default blank and every row dirty.
    cells_.assign(static_cast<size_t>(rows_ * cols_), Cell{});
    dirty_.assign(static_cast<size_t>(rows_), true);
    top_ = 1;
    bottom_ = rows_;
    row_ = std::min(row_, rows_);
    ++version_;
}

void ScreenModel::SetColor(int fg, int bg) {
    // Foreground 14 on background 1 gives 0x0E | 0x10 = 0x1E.
    attr_ = static_cast<uint8_t>((fg & 0x0F) | ((bg & 0x0F) << 4));
}

void ScreenModel::SetWindow(int top, int bottom) {
    top_ = std::clamp(top, 1, rows_);
    // The bottom is clamped against the corrected top, so the window has at least one row: 5 to 3
    // becomes 5 to 5.
    bottom_ = std::clamp(bottom, top_, rows_);
    if (row_ < top_) row_ = top_;
    if (row_ > bottom_) row_ = bottom_;
}

void ScreenModel::ClearWindow() {
    for (int r = top_; r <= bottom_; ++r) {
        for (int c = 1; c <= cols_; ++c) cells_[(r - 1) * cols_ + (c - 1)] = Cell{' ', attr_};
        touch(r);
    }
    row_ = top_;
    col_ = 1;
}

void ScreenModel::GotoRC(int row, int col) {
    // The limits are those of the screen, not the window, so the cursor may be placed outside the
    // scrolling area.
    row_ = std::clamp(row, 1, rows_);
    col_ = std::clamp(col, 1, cols_);
    ++version_;
}

void ScreenModel::touch(int row) {
    dirty_[row - 1] = true;
    ++version_;
}

void ScreenModel::scrollWindow() {
    // Going downwards, each row takes the one below before that one is overwritten; index r *
    // cols_ is the start of row r + 1.
    for (int r = top_; r < bottom_; ++r) {
        std::copy_n(cells_.begin() + r * cols_, cols_, cells_.begin() + (r - 1) * cols_);
        touch(r);
    }
    for (int c = 1; c <= cols_; ++c) cells_[(bottom_ - 1) * cols_ + (c - 1)] = Cell{' ', attr_};
    touch(bottom_);
}

void ScreenModel::NewLine() {
    col_ = 1;
    // Only the window's last row scrolls. Below the window the cursor moves down and stays on the
    // screen's last row.
    if (row_ == bottom_) {
        scrollWindow();
    } else if (row_ < rows_) {
        ++row_;
    }
    ++version_;
}

void ScreenModel::CarriageReturn() {
    col_ = 1;
    ++version_;
}

void ScreenModel::CursorLeft(int columns) {
    col_ = std::max(1, col_ - columns);
    ++version_;
}

void ScreenModel::Write(std::string_view bytes) {
    for (char ch : bytes) {
        uint8_t b = static_cast<uint8_t>(ch);
        switch (b) {
            case '\r':
                CarriageReturn();
                continue;
            case '\n': {
                // A line feed keeps the column; after a full row that is the last column,
                // not a second wrap.
                int keepCol = std::min(col_, cols_);
                NewLine();
                col_ = keepCol;
                continue;
            }
            case 8:
                CursorLeft(1);
                continue;
            case 7:
                ++bells_;
                ++version_;
                continue;
            case 12:
                continue;
            default:
                break;
        }
        // The wrap waits for the next glyph: after the 80th of 80 columns col_ is 81 and nothing
        // scrolls until another one comes.
        if (col_ > cols_) NewLine();
        cells_[(row_ - 1) * cols_ + (col_ - 1)] = Cell{b, attr_};
        touch(row_);
        ++col_;
    }
}

const Cell& ScreenModel::At(int row, int col) const {
    // Nothing is checked here: row and col must lie on the screen.
    return cells_[(row - 1) * cols_ + (col - 1)];
}

std::string ScreenModel::RowText(int row) const {
    std::string out;
    for (int c = 1; c <= cols_; ++c) out += static_cast<char>(At(row, c).ch);
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

std::string ScreenModel::Text() const {
    std::string out;
    int last = 0;
    for (int r = 1; r <= rows_; ++r)
        if (!RowText(r).empty()) last = r;
    for (int r = 1; r <= last; ++r) {
        out += RowText(r);
        if (r < last) out += '\n';
    }
    return out;
}

void ScreenModel::ClearDirty() { std::fill(dirty_.begin(), dirty_.end(), false); }

}  // namespace mx
