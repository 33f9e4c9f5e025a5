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
/// One line to the caller: OutText with a new line; no text writes an empty line.
void WriteLine(Session& s, std::string_view text = {});
/// A text of the table (its "@SUB@" replaced by sub) as a line, or ended as `end` says.
void WriteText(Session& s, Text text, std::string_view sub = {}, LineEnd end = LineEnd::NewLine);
void EraseChars(Session& s, int count);
int ClearLine(Session& s);
/// The More prompt; sets s.output.StopFlag.
void MorePrompt(Session& s);
/// The line that tells the caller the node is waiting for a lock, written out at once (the
/// node goes on waiting); start-up installs it as the Board's BusyLine.
void ShowChatBusy(Session& s);
/// The ANSI sequence of a two-character colour code (for tests and the renderer).
std::string AnsiColour(std::string_view code, int& fg, int& bg);

}  // namespace mx
