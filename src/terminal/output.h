#pragma once
// OutText, the one output routine: colour codes ("@" two hex digits "@") become ANSI
// sequences for the caller and colours on the local screen; "@CLS@", "@BEEP@" and "@PAUSE@"
// act; everything else goes to the caller, the recording and the local screen, in that order.
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

struct Session;

enum class LineEnd : int16_t { None = 0, NewLine = 1, Return = 2 };

void OutText(Session& s, std::string_view text, LineEnd end);
void EraseChars(Session& s, int count);
int ClearLine(Session& s);
/// The More prompt; sets s.output.StopFlag.
void MorePrompt(Session& s);
/// The line that tells the caller the node is waiting for a lock, written out at once (the
/// node goes on waiting); start-up installs it as s.output.BusyLine.
void ShowChatBusy(Session& s);
/// The ANSI sequence of a two-character colour code (for tests and the renderer).
std::string AnsiColour(std::string_view code, int& fg, int& bg);

}  // namespace mx
