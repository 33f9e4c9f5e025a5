/*
 * Sends text to the caller's port, the recording and the local screen, with ScanCodes splitting it
 * into plain stretches and codes that set colours or act. OutText is the hub: it first lets a full
 * page wait at the More prompt, then writes, ends the line and presents the screen. The line
 * count, the paging flag and StopFlag live in the session, shared with display files. MorePrompt
 * writes through OutText in turn, so InMorePrompt keeps the prompt from waiting on itself.
 */
#include "terminal/output.h"

#include <array>

#include "files/text_codes.h"
#include "files/text_table.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/key_input.h"
#include "terminal/status_line.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

// ANSI colour numbers by PC colour index (0-7).
constexpr std::array<std::string_view, 8> kForeground = {"30;", "34;", "32;", "36;",
                                                         "31;", "35;", "33;", "37;"};
constexpr std::array<std::string_view, 8> kBackground = {"40m", "44m", "42m", "46m",
                                                         "41m", "45m", "43m", "47m"};

constexpr std::string_view kMorePrompt = "@0F@- More - @0E@[C]ontinue or [S]top ? ";
// Blanks the 32 visible characters of the prompt.
constexpr std::string_view kMoreBlank = "                                ";

void toCaller(Session& s, std::string_view bytes) {
    if (s.connection.PortActive && !bytes.empty()) PortSendText(s, bytes);
}

void toRecording(Session& s, std::string_view bytes) {
    if (s.output.Recording && s.output.record.IsOpen() && !bytes.empty())
        s.output.record.Append(bytes);
}

// Plain text to the three outputs, in their order.
void writePlain(Session& s, std::string_view bytes) {
    if (bytes.empty()) return;
    toCaller(s, bytes);
    toRecording(s, bytes);
    s.platform.screen().Write(bytes);
}

void colourCode(Session& s, std::string_view code) {
    // Without ANSI graphics the code is swallowed: it is neither shown as text nor acted on, even
    // on the local screen.
    if (s.drop.GraphicsMode != 1) return;
    int fg = 0, bg = 0;
    std::string sequence = AnsiColour(code, fg, bg);
    s.platform.screen().SetColor(fg, bg);
    toCaller(s, sequence);
}

void controlCode(Session& s, std::string_view code) {
    const std::string word = Upper(code);
    if (word == "CLS") {
        ClearScreen(s);
    } else if (word == "BEEP") {
        toCaller(s, "\a");
    } else if (word == "PAUSE") {
        MorePrompt(s);
    }
}

}  // namespace

// A paged stretch whose page is full waits before anything more is written.  A page of two
// rows or less does not wait here (a display file pauses after every line then).
bool WaitWhenPageFull(Session& s) {
    if (!s.output.Paged || s.output.InMorePrompt) return false;
    const int rows = PageRows(s);
    // With 24 rows the prompt comes once 23 lines are shown, which leaves it the last row.
    if (rows <= 2 || s.output.LinesShown < rows - 1) return false;
    MorePrompt(s);
    if (s.output.StopFlag != 1) return false;
    // [S]top: the rest of the stretch goes on without waiting.
    s.output.Paged = false;
    return true;
}

// outer_ is taken before the body sets the flag, so a stretch opened inside another one finds
// paging on and leaves it on when it ends.
PagedOutput::PagedOutput(Session& s) : s_(s), outer_(!s.output.Paged) { s_.output.Paged = true; }

PagedOutput::~PagedOutput() {
    if (outer_) s_.output.Paged = false;
}

bool PagingOn(Session& s) { return s.output.Paged && PageRows(s) > 2; }

void CallerHasRead(Session& s) { s.output.LinesShown = 0; }

// The value holds the background in its high four bits and the foreground in its low four. "1E" is
// 30, so fg is 14 and bg is 1; 14 is bright 6, which gives ESC "[1;33;44m".
std::string AnsiColour(std::string_view code, int& fg, int& bg) {
    const int value = ColourCodeValue(code);
    fg = value % 16;
    bg = value / 16;
    std::string sequence = "\x1b[";
    int base = fg;
    if (base >= 8) {
        sequence += "1;";
        base -= 8;
    } else {
        // The 0 resets the attributes, so boldness from an earlier bright colour does not carry
        // over.
        sequence += "0;";
    }
    sequence += kForeground[static_cast<size_t>(base)];
    // Only eight backgrounds can be sent: 8 to 15 go out as black, while bg still returns the full
    // value.
    sequence += bg < 8 ? kBackground[static_cast<size_t>(bg)] : kBackground[0];
    return sequence;
}

void OutText(Session& s, std::string_view text, LineEnd end) {
    // An empty text without a line end writes nothing, so it must not bring up the prompt.
    if (!text.empty() || end != LineEnd::None) WaitWhenPageFull(s);
    ScanCodes(
        text, [&](std::string_view plain) { writePlain(s, plain); },
        [&](std::string_view code) {
            if (code.size() == 2)
                colourCode(s, code);
            else
                controlCode(s, code);
        });

    switch (end) {
        case LineEnd::NewLine:
            toCaller(s, "\r\n");
            toRecording(s, "\r\n");
            s.platform.screen().NewLine();
            // Only line ends asked for here are counted, not breaks inside the text or lines that
            // wrap.
            ++s.output.LinesShown;
            break;
        case LineEnd::Return:
            toCaller(s, "\r");
            toRecording(s, "\r");
            s.platform.screen().CarriageReturn();
            break;
        case LineEnd::None:
            break;
    }
    s.platform.present();
}

void OutTyped(Session& s, std::string_view typed) {
    if (typed.empty()) return;
    writePlain(s, typed);
    s.platform.present();
}

void WriteLine(Session& s, std::string_view text) { OutText(s, text, LineEnd::NewLine); }

void WriteText(Session& s, Text text, std::string_view sub, LineEnd end) {
    OutText(s, GetText(s.board, text, sub), end);
}

void EraseChars(Session& s, int count) {
    if (count <= 0) return;
    ScreenModel& screen = s.platform.screen();
    std::string caller, recording;
    for (int i = 0; i < count; ++i) {
        // In column 1 the local cursor has nothing to its left to erase; the caller and the
        // recording still get their bytes for the full count.
        if (screen.Col() != 1) {
            screen.CursorLeft(1);
            screen.Write(" ");
            screen.CursorLeft(1);
        }
        caller += "\b \b";
        recording += "\b \b\r\n";
    }
    toRecording(s, recording);
    toCaller(s, caller);
    s.platform.present();
}

int ClearLine(Session& s) {
    if (s.drop.GraphicsMode != 1) {
        EraseChars(s, 80);
        return 1;
    }
    // The cursor goes to the line's start first, because ESC "[K" erases from the cursor to the
    // end of the line.
    OutText(s, "", LineEnd::Return);
    toRecording(s, "\x1b[K\r\n");
    toCaller(s, "\x1b[K");
    ScreenModel& screen = s.platform.screen();
    // One short of 80, so that on an 80-column screen the blanks leave the last column alone and
    // the cursor stays on this row.
    screen.Write(std::string(79, ' '));
    screen.CarriageReturn();
    s.platform.present();
    return 1;
}

void ShowChatBusy(Session& s) {
    WriteLine(s);
    WriteText(s, Text::ChatBusy);
    s.platform.flushOutput();
}

void MorePrompt(Session& s) {
    s.output.InMorePrompt = true;
    // A destructor does the clean-up so that it happens on each return below and also when an
    // exception from GetKey passes through. A flag left set would stop WaitWhenPageFull from
    // waiting again.
    struct Done {
        Session& s;
        ~Done() {
            s.output.InMorePrompt = false;
            CallerHasRead(s);
        }
    } done{s};
    while (true) {
        OutText(s, kMorePrompt, LineEnd::None);
        const std::string key = GetKey(s, s.board.Cfg.SimpleTimeOut);
        // The prompt is wiped without leaving its row: return, blanks over it, return. Later
        // output then takes its place, or the prompt itself does when the key was not one of the
        // answers.
        OutText(s, "", LineEnd::Return);
        OutText(s, kMoreBlank, LineEnd::Return);
        s.output.StopFlag = 0;
        // The empty key means the caller's time is used up: stop, so that whatever is being
        // shown ends and the chat's time limit takes over.
        if (key.empty()) {
            s.output.StopFlag = 1;
            return;
        }
        const std::string answer = Upper(key);
        if (answer == "C" || answer == "\r") return;
        if (answer == "S") {
            s.output.StopFlag = 1;
            return;
        }
    }
}

}  // namespace mx
