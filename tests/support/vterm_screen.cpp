#include "support/vterm_screen.h"

#include "platform/charset.h"
#include "platform/cp437.h"

#ifdef MX_HAVE_VTERM
#define MX_VTERM_BUILT_IN 1
#include <vterm.h>
#endif

namespace mx::test {

namespace {

[[maybe_unused]] std::string trimRight(std::string text) {  // unused without libvterm
    while (!text.empty() && text.back() == ' ') text.pop_back();
    return text;
}

// Blank lines at the end are dropped and those in between kept: "a", "", "b", "" becomes "a", an
// empty line and "b".
std::string joinLines(std::vector<std::string> lines) {
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (i) out += '\n';
        out += lines[i];
    }
    return out;
}

}  // namespace

#ifdef MX_VTERM_BUILT_IN

struct VtermScreen::Impl {
    VTerm* vt = nullptr;
    VTermScreen* screen = nullptr;
    std::vector<std::string> scrolled;
    std::string replies;
    // libvterm keeps a pointer to this table rather than a copy, so it has to live as long as the
    // emulator.
    VTermScreenCallbacks callbacks{};
};

// Plain static functions, as a C library needs; the user pointer brings back the VtermScreen given
// at registration.
struct VtermCallbacks {
    static int pushLine(int cols, const VTermScreenCell* cells, void* user) {
        auto* self = static_cast<VtermScreen*>(user);
        std::string line;
        for (int c = 0; c < cols; ++c) {
            // An untouched cell holds 0. It becomes a space so that later columns keep their
            // place, and trimRight removes those at the end.
            uint32_t cp = cells[c].chars[0];
            AppendUtf8(line, cp == 0 ? ' ' : cp);
        }
        self->impl_->scrolled.push_back(trimRight(line));
        return 1;
    }
    static int bell(void* user) {
        ++static_cast<VtermScreen*>(user)->bells_;
        return 1;
    }
    static void output(const char* bytes, size_t length, void* user) {
        static_cast<VtermScreen*>(user)->impl_->replies.append(bytes, length);
    }
};

VtermScreen::VtermScreen(int rows, int cols, Charset charset)
    : impl_(std::make_unique<Impl>()), rows_(rows), cols_(cols), charset_(charset) {
    impl_->vt = vterm_new(rows, cols);
    // A CP437 terminal's glyphs reach the emulator as UTF-8 (Feed).
    vterm_set_utf8(impl_->vt, 1);
    // The address of this object is stored for the callbacks, so the object must stay where it was
    // constructed.
    vterm_output_set_callback(impl_->vt, &VtermCallbacks::output, this);
    impl_->screen = vterm_obtain_screen(impl_->vt);
    impl_->callbacks.sb_pushline = &VtermCallbacks::pushLine;
    impl_->callbacks.bell = &VtermCallbacks::bell;
    vterm_screen_set_callbacks(impl_->screen, &impl_->callbacks, this);
    // libvterm needs a reset before the screen is used; the 1 asks for a hard one. The callbacks
    // are already in place by then.
    vterm_screen_reset(impl_->screen, 1);
}

VtermScreen::~VtermScreen() {
    // This frees the screen obtained from the emulator too, so it needs no call of its own.
    if (impl_->vt) vterm_free(impl_->vt);
}

bool VtermScreen::Available() { return true; }

void VtermScreen::Feed(std::string_view bytes) {
    if (bytes.empty()) return;
    if (charset_ == Charset::Cp437) {
        const std::string glyphs = Cp437ToUtf8Text(bytes);
        vterm_input_write(impl_->vt, glyphs.data(), glyphs.size());
    } else {
        vterm_input_write(impl_->vt, bytes.data(), bytes.size());
    }
}

std::string VtermScreen::TakeReplies() {
    std::string out;
    out.swap(impl_->replies);
    return out;
}

std::string VtermScreen::Row(int r) const {
    // Rows count from 1 here and from 0 in libvterm, so row 1 reads position 0. A row outside the
    // screen gives an empty string.
    if (r < 1 || r > rows_) return {};
    std::string line;
    for (int c = 0; c < cols_; ++c) {
        VTermScreenCell cell{};
        vterm_screen_get_cell(impl_->screen, VTermPos{r - 1, c}, &cell);
        if (cell.width == 0) continue;  // the right half of a wide character
        uint32_t cp = cell.chars[0];
        AppendUtf8(line, cp == 0 ? ' ' : cp);
    }
    return trimRight(line);
}

int VtermScreen::CursorRow() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.row + 1;
}

int VtermScreen::CursorCol() const {
    VTermPos pos{};
    vterm_state_get_cursorpos(vterm_obtain_state(impl_->vt), &pos);
    return pos.col + 1;
}

int VtermScreen::ForegroundAt(int r, int c) const {
    VTermScreenCell cell{};
    vterm_screen_get_cell(impl_->screen, VTermPos{r - 1, c - 1}, &cell);
    // Only palette colours have an index to return; the default colour and direct RGB values give
    // -1. Bold text in colour 1 gives 9.
    if (VTERM_COLOR_IS_DEFAULT_FG(&cell.fg)) return -1;
    if (!VTERM_COLOR_IS_INDEXED(&cell.fg)) return -1;
    int index = cell.fg.indexed.idx;
    // Bold text in colours 0-7 shows the bright colour.
    if (cell.attrs.bold && index < 8) index += 8;
    return index;
}

void VtermScreen::Reset() {
    // Without this, Contains would still find text from before the reset, since it searches the
    // scrolled lines too.
    impl_->scrolled.clear();
    impl_->replies.clear();
    vterm_screen_reset(impl_->screen, 1);
}

#else  // no libvterm

struct VtermScreen::Impl {};

// Without libvterm the screen stays blank with its cursor at row 1, column 1. Available returns
// false, so that a test can skip or fail rather than read it.
VtermScreen::VtermScreen(int rows, int cols, Charset charset)
    : impl_(std::make_unique<Impl>()), rows_(rows), cols_(cols), charset_(charset) {}
VtermScreen::~VtermScreen() = default;
bool VtermScreen::Available() { return false; }
void VtermScreen::Feed(std::string_view) { (void)charset_; }
std::string VtermScreen::TakeReplies() { return {}; }
std::string VtermScreen::Row(int) const { return {}; }
int VtermScreen::CursorRow() const { return 1; }
int VtermScreen::CursorCol() const { return 1; }
int VtermScreen::ForegroundAt(int, int) const { return -1; }
void VtermScreen::Reset() {}

#endif

// Covers the visible rows only; HistoryText adds the lines that have scrolled off.
std::string VtermScreen::Text() const {
    std::vector<std::string> lines;
    for (int r = 1; r <= rows_; ++r) lines.push_back(Row(r));
    return joinLines(lines);
}

std::vector<std::string> VtermScreen::History() const {
    std::vector<std::string> lines;
#ifdef MX_VTERM_BUILT_IN
    // Scrolled lines come first, oldest at the front, so the result reads from top to bottom in
    // the order of the output.
    lines = impl_->scrolled;
#endif
    for (int r = 1; r <= rows_; ++r) lines.push_back(Row(r));
    while (!lines.empty() && lines.back().empty()) lines.pop_back();
    return lines;
}

std::string VtermScreen::HistoryText() const { return joinLines(History()); }

bool VtermScreen::Contains(std::string_view text) const { return CountLines(text) > 0; }

// Counts lines, not occurrences: a line with the text twice adds 1. Text that wraps from one row
// to the next is not found.
int VtermScreen::CountLines(std::string_view text) const {
    int count = 0;
    for (const std::string& line : History())
        if (line.find(text) != std::string::npos) ++count;
    return count;
}

int VtermScreen::FindInRow(int r, std::string_view text) const {
    // The result is the byte offset in the row's UTF-8 text plus 1, which leaves 0 free for "not
    // found": ">" in "ab>" gives 3.
    size_t at = Row(r).find(text);
    return at == std::string::npos ? 0 : static_cast<int>(at) + 1;
}

}  // namespace mx::test
