#pragma once
// Shows the screen model on a real terminal with ANSI sequences, CP437 drawn as UTF-8.  The
// renderer keeps a copy of what the terminal shows and sends only what differs: nothing when
// the model has not changed, the changed cells of dirty rows otherwise.  When the text area
// has scrolled, the terminal is made to scroll too (its scrolling region set to the text
// area, so the status row below stays put) instead of every row being drawn again.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/screen_model.h"

namespace mx {

class ConsoleRenderer {
public:
    /// Draws on fd, which it does not own; `columns` is the terminal's width (80 used at most).
    explicit ConsoleRenderer(int fd, int columns = 80);

    /// Brings the terminal in line with the model.
    void Render(ScreenModel& model);
    /// The bytes that bring the terminal in line with the model, as Render sends them; the
    /// model's dirty rows are cleared and the copy of the terminal is updated.
    std::string Draw(ScreenModel& model);
    /// The next drawing starts from a cleared terminal and draws everything.
    void Invalidate() { valid_ = false; }
    /// The terminal's width changed (80 used at most); the next drawing draws everything.
    void SetColumns(int columns);
    int Columns() const { return columns_; }
    /// Leaves the terminal as a shell expects it: whole-screen scrolling, line wrap and
    /// default colours back, the cursor on a fresh line below the screen.
    void Finish(const ScreenModel& model);

    /// Writing failed for good (the terminal went away): nothing more is sent.
    bool Dead() const { return dead_; }
    uint64_t BytesWritten() const { return bytesWritten_; }

private:
    void write(const std::string& bytes);
    void moveTo(std::string& out, int row, int col);
    void setAttr(std::string& out, uint8_t attr);
    bool scrollText(std::string& out, const ScreenModel& model);
    void drawRow(std::string& out, const ScreenModel& model, int row);
    Cell& shadow(int row, int col) { return shadow_[(row - 1) * kColumns + (col - 1)]; }

    static constexpr int kColumns = 80;
    int fd_;
    int columns_;
    bool valid_ = false;
    bool dead_ = false;
    int rows_ = 0;
    std::vector<Cell> shadow_;  // what the terminal shows; attr 0xFF: not known
    uint64_t lastVersion_ = 0;
    int lastBells_ = 0;
    int termRow_ = -1, termCol_ = -1;  // the terminal's cursor; -1 when not known
    int termAttr_ = -1;
    int regionTop_ = 0, regionBottom_ = 0;
    uint64_t bytesWritten_ = 0;
};

}  // namespace mx
