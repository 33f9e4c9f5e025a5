#pragma once
// A real terminal emulator (libvterm) for tests: bytes a caller's terminal would receive go
// in, and the test reads the screen the caller would see (as UTF-8).  Lines that scroll off
// the top are kept, so a test can look for anything written since the screen was made.  By
// default it is a BBS caller's terminal: each byte is a PC (CP437) glyph, apart from the
// controls a terminal acts on; with Charset::Utf8 it is a Linux terminal taking UTF-8.  Either
// way it is an xterm-type terminal: a form feed moves down a line, it does not clear.
//
//   VtermScreen screen(25, 80);
//   screen.Feed(port.Take());
//   EXPECT_TRUE(screen.Contains("[49]Ann hello"));
//
// Without libvterm (no MX_HAVE_VTERM in the build), Available() is false; a test that needs
// the emulator starts with MX_REQUIRE_VTERM() (support/required_tools.h).
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/charset.h"

namespace mx::test {

class VtermScreen {
public:
    explicit VtermScreen(int rows = 25, int cols = 80, Charset charset = Charset::Cp437);
    ~VtermScreen();
    VtermScreen(const VtermScreen&) = delete;
    VtermScreen& operator=(const VtermScreen&) = delete;

    /// True when the emulator was built in.
    static bool Available();

    int rows() const { return rows_; }
    int Cols() const { return cols_; }

    /// Bytes as received from the program.  Answers the terminal gives (cursor reports) are
    /// collected in Replies().
    void Feed(std::string_view bytes);
    std::string TakeReplies();

    /// Row r (1-based) of the visible screen, trailing blanks removed.
    std::string Row(int r) const;
    /// The visible rows joined with '\n', trailing empty rows dropped.
    std::string Text() const;
    /// The lines scrolled off the top, then the visible rows; trailing empty rows dropped.
    std::vector<std::string> History() const;
    std::string HistoryText() const;
    /// True when some line of the history or the screen contains text.
    bool Contains(std::string_view text) const;
    /// Lines of the history and screen that contain text.
    int CountLines(std::string_view text) const;
    /// The first column (1-based) of text in row r; 0 when it is not there.
    int FindInRow(int r, std::string_view text) const;

    /// Cursor position, 1-based.
    int CursorRow() const;
    int CursorCol() const;
    /// The ANSI palette index (0-15) of the foreground at a cell; -1 for the default colour.
    int ForegroundAt(int r, int c) const;
    /// Bells rung so far.
    int Bells() const { return bells_; }

    /// Forgets the history and blanks the screen.
    void Reset();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
    int rows_, cols_;
    Charset charset_;
    int bells_ = 0;
    friend struct VtermCallbacks;
};

}  // namespace mx::test
