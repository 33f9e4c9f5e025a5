#pragma once
// OutText, the one output routine: colour codes ("@" two hex digits "@") become ANSI
// sequences for the caller and colours on the local screen; "@CLS@", "@BEEP@" and "@PAUSE@"
// act; everything else goes to the caller, the recording and the local screen, in that order.
#include <cstdint>
#include <string>
#include <string_view>

#include "files/text_names.h"

namespace mx {

struct Session;

enum class LineEnd : int16_t { None = 0, NewLine = 1, Return = 2 };

void OutText(Session& s, std::string_view text, LineEnd end);
/// What the caller typed, echoed as it is: no "@" in it opens a code, so the line shows every
/// character it holds (a board's name such as "Bob@BETA") and Backspace rubs out what is seen.
void OutTyped(Session& s, std::string_view typed);
/// One line to the caller: OutText with a new line; no text writes an empty line.
void WriteLine(Session& s, std::string_view text = {});
/// A text of the table (its "@SUB@" replaced by sub) as a line, or ended as `end` says.
void WriteText(Session& s, Text text, std::string_view sub = {}, LineEnd end = LineEnd::NewLine);
void EraseChars(Session& s, int count);
int ClearLine(Session& s);
/// The More prompt; sets s.output.StopFlag.
void MorePrompt(Session& s);

/// The caller has had the screen to read (a key came): the lines counted for the More
/// prompt start again from here.
void CallerHasRead(Session& s);

/// A stretch of output the caller must be able to read whole, such as the first screens of
/// the chat or a help page: while it lasts, a page that is full (PageRows, with the More
/// prompt on its last row) waits at the More prompt before the next line is written.  [S]top
/// ends the waiting for the rest of the stretch; a display file shown inside it stops.
class PagedOutput {
public:
    explicit PagedOutput(Session& s);
    ~PagedOutput();
    PagedOutput(const PagedOutput&) = delete;
    PagedOutput& operator=(const PagedOutput&) = delete;

private:
    Session& s_;
    bool outer_;
};
/// True while a paged stretch waits at full pages by itself (a display file inside it leaves
/// its own counting to the stretch).
bool PagingOn(Session& s);
/// In a paged stretch whose page is full: the More prompt.  True when the caller answered
/// [S]top there.
bool WaitWhenPageFull(Session& s);
/// The line that tells the caller the node is waiting for a lock, written out at once (the
/// node goes on waiting); start-up installs it as the Board's BusyLine.
void ShowChatBusy(Session& s);
/// The ANSI sequence of a two-character colour code (for tests and the renderer).
std::string AnsiColour(std::string_view code, int& fg, int& bg);

}  // namespace mx
