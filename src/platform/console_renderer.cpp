/*
 * Turns changes of a screen model into terminal output. Render has Draw build the bytes and then
 * writes them; Draw first lets scrollText shift the picture, then has drawRow send the cells that
 * differ from the shadow copy. The shadow, cursor, colour and scrolling region are kept as the
 * terminal will have them once the bytes arrive, so what Draw returns must reach the terminal
 * whole and in order, or Invalidate must follow.
 */
#include "platform/console_renderer.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>

#include "platform/cp437.h"

namespace mx {
namespace {

// Stands in the shadow for a cell whose look on the terminal is not known; ordinary text differs
// from it, so drawRow sends the cell.
constexpr Cell kUnknown{0, 0xFF};
// ANSI colour numbers of the PC colours 0-7 (blue and red, cyan and brown swap places).
constexpr int kAnsiOfPc[8] = {0, 4, 2, 6, 1, 5, 3, 7};

bool sameCell(const Cell& a, const Cell& b) { return a.ch == b.ch && a.attr == b.attr; }

// Equal hashes are taken as equal rows, but only to choose a scroll distance. drawRow still
// compares cell by cell, so a collision costs extra bytes, not a wrong picture.
uint64_t rowHash(const Cell* cells, int count) {
    uint64_t h = 1469598103934665603ULL;
    for (int i = 0; i < count; ++i) {
        h = (h ^ cells[i].ch) * 1099511628211ULL;
        h = (h ^ cells[i].attr) * 1099511628211ULL;
    }
    return h;
}

// Blank rows look alike at many distances, so scrollText leaves them out of its count.
bool blankRow(const ScreenModel& model, int row) {
    for (int c = 1; c <= model.Cols(); ++c)
        if (model.At(row, c).ch != ' ' && model.At(row, c).ch != 0) return false;
    return true;
}

}  // namespace

// The shadow has kColumns cells a row; a greater width would run into the next row.
ConsoleRenderer::ConsoleRenderer(int fd, int columns)
    : fd_(fd), columns_(std::clamp(columns, 1, kColumns)) {}

void ConsoleRenderer::SetColumns(int columns) {
    const int now = std::clamp(columns, 1, kColumns);
    if (now == columns_) return;
    columns_ = now;
    Invalidate();
}

void ConsoleRenderer::moveTo(std::string& out, int row, int col) {
    if (row == termRow_ && col == termCol_) return;
    out += "\x1b[" + std::to_string(row) + ';' + std::to_string(col) + 'H';
    termRow_ = row;
    termCol_ = col;
}

// Attribute 0x1E has foreground 14 and background 1, which give 90 + 3 and 40 + 4, so ESC
// [0;93;44m goes out.
void ConsoleRenderer::setAttr(std::string& out, uint8_t attr) {
    if (attr == termAttr_) return;
    int fg = attr & 0x0F, bg = attr >> 4;
    // Bright colours (8-15) as the terminal's bright palette, background included.
    int fgCode = (fg < 8 ? 30 : 90) + kAnsiOfPc[fg & 7];
    int bgCode = (bg < 8 ? 40 : 100) + kAnsiOfPc[bg & 7];
    out += "\x1b[0;" + std::to_string(fgCode) + ';' + std::to_string(bgCode) + 'm';
    termAttr_ = attr;
}

// When the text area has moved up by k rows since the last drawing, scrolls the terminal's
// region by k and shifts the copy to match, so only the new rows need drawing.
bool ConsoleRenderer::scrollText(std::string& out, const ScreenModel& model) {
    const int top = model.WindowTop(), bottom = model.WindowBottom();
    const int height = bottom - top + 1;
    if (height < 3) return false;
    int dirty = 0;
    for (int r = top; r <= bottom; ++r) dirty += model.RowDirty(r) ? 1 : 0;
    if (dirty < 2) return false;

    std::vector<uint64_t> now(height + 1), before(height + 1);
    std::vector<bool> blank(height + 1);
    for (int i = 1; i <= height; ++i) {
        int r = top + i - 1;
        now[i] = rowHash(&model.At(r, 1), std::min(model.Cols(), kColumns));
        before[i] = rowHash(&shadow(r, 1), std::min(model.Cols(), kColumns));
        blank[i] = blankRow(model, r);
    }
    // Counts the rows that now show what stood k rows lower. With A B C D E before and B C D E F
    // now, k = 0 gives 0 and k = 1 gives 4, so the shift is 1.
    auto matchesAt = [&](int k) {
        int count = 0;
        for (int i = 1; i + k <= height; ++i)
            if (!blank[i] && now[i] == before[i + k]) ++count;
        return count;
    };
    int bestShift = 0, bestCount = matchesAt(0);
    for (int k = 1; k < height; ++k) {
        int count = matchesAt(k);
        // Only a strictly better count wins, so a tie keeps the shorter shift, or no scroll when 0
        // does as well.
        if (count > bestCount) {
            bestCount = count;
            bestShift = k;
        }
    }
    if (bestShift == 0) return false;

    if (regionTop_ != top || regionBottom_ != bottom) {
        out += "\x1b[" + std::to_string(top) + ';' + std::to_string(bottom) + 'r';
        regionTop_ = top;
        regionBottom_ = bottom;
        termRow_ = termCol_ = -1;  // setting the region homes the cursor
    }
    moveTo(out, bottom, 1);
    // A line feed on the region's last row scrolls it and leaves the cursor there, so termRow_ and
    // termCol_ still hold.
    out.append(static_cast<size_t>(bestShift), '\n');
    // Going downwards, each row is read before it is overwritten. The rows that came in may carry
    // the current background colour, hence kUnknown.
    for (int r = top; r <= bottom; ++r) {
        for (int c = 1; c <= kColumns; ++c)
            shadow(r, c) = r + bestShift <= bottom ? shadow(r + bestShift, c) : kUnknown;
    }
    return true;
}

void ConsoleRenderer::drawRow(std::string& out, const ScreenModel& model, int row) {
    int first = 0, last = 0;
    const int width = std::min(columns_, model.Cols());
    for (int c = 1; c <= width; ++c) {
        if (sameCell(model.At(row, c), shadow(row, c))) continue;
        if (!first) first = c;
        last = c;
    }
    if (!first) return;
    moveTo(out, row, first);
    for (int c = first; c <= last; ++c) {
        const Cell& cell = model.At(row, c);
        setAttr(out, cell.attr);
        AppendUtf8(out, Cp437CodePoint(cell.ch));
        shadow(row, c) = cell;
    }
    // Without line wrap the cursor stays on the last column after writing it.
    termCol_ = last < columns_ ? last + 1 : -1;
}

std::string ConsoleRenderer::Draw(ScreenModel& model) {
    std::string out;
    const bool full = !valid_ || rows_ != model.Rows();
    if (!full && model.Version() == lastVersion_ && model.Bells() == lastBells_) return out;

    bool scrolled = false;
    if (full) {
        rows_ = model.Rows();
        shadow_.assign(static_cast<size_t>(rows_ * kColumns), kUnknown);
        // Default colours, no line wrap, whole-screen region (which homes the cursor),
        // cleared screen, cursor shown.
        out += "\x1b[0m\x1b[?7l\x1b[r\x1b[2J\x1b[?25h";
        regionTop_ = 1;
        regionBottom_ = rows_;
        termRow_ = termCol_ = 1;
        termAttr_ = -1;
        valid_ = true;
    } else {
        scrolled = scrollText(out, model);
    }
    for (int r = 1; r <= rows_; ++r) {
        bool inText = r >= model.WindowTop() && r <= model.WindowBottom();
        // After a scroll, text rows are compared even when not dirty, because the shadow moved
        // under them.
        if (full || model.RowDirty(r) || (scrolled && inText)) drawRow(out, model, r);
    }
    if (model.Bells() > lastBells_) out += '\a';
    moveTo(out, model.Row(), std::min(model.Col(), columns_));

    model.ClearDirty();
    lastVersion_ = model.Version();
    lastBells_ = model.Bells();
    return out;
}

void ConsoleRenderer::write(const std::string& bytes) {
    size_t done = 0;
    while (done < bytes.size() && !dead_) {
        ssize_t n = ::write(fd_, bytes.data() + done, bytes.size() - done);
        if (n > 0) {
            done += static_cast<size_t>(n);
            bytesWritten_ += static_cast<uint64_t>(n);
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // Nobody reads the mirror fast enough: drop the rest rather than stall the caller,
            // and draw everything afresh next time.
            Invalidate();
            return;
        } else {
            dead_ = true;
        }
    }
}

void ConsoleRenderer::Render(ScreenModel& model) {
    if (dead_) return;
    std::string bytes = Draw(model);
    if (!bytes.empty()) write(bytes);
}

void ConsoleRenderer::Finish(const ScreenModel& model) {
    if (dead_) return;
    std::string out = "\x1b[r\x1b[?7h\x1b[0m";
    // Resetting the region moved the cursor, so its place is forgotten and moveTo has to send a
    // move.
    termRow_ = termCol_ = -1;
    moveTo(out, model.Rows(), 1);
    out += "\r\n";
    write(out);
    valid_ = false;
}

}  // namespace mx
