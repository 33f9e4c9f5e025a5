#include "terminal/status_line.h"

#include <algorithm>

#include "ground/version.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

constexpr char kBar = '\xB3';  // the PC's vertical box-drawing line
constexpr size_t kStatusWidth = 79;
constexpr int kBarColour = 15, kBarBackground = 1;

// The bar is drawn with the model's Write, which acts on a few control bytes; a name from a
// drop file must not move the cursor off the bar.
std::string printable(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\a' || c == '\b' || c == '\n' || c == '\f' || c == '\r') c = ' ';
    return out;
}

}  // namespace

void ClearScreen(Session& s) {
    ScreenModel& screen = s.platform.screen();
    if (s.drop.GraphicsMode == 0) screen.SetColor(7, 0);
    // The form feed clears the screen of BBS terminals; an xterm-type terminal takes it for a
    // line feed, so ANSI callers get the erase and the cursor home as well.
    if (s.connection.PortActive)
        PortSendText(s, s.drop.GraphicsMode == 1 ? "\f\x1b[2J\x1b[H" : "\f");
    screen.ClearWindow();
    s.output.LinesShown = 0;  // nothing unread is left on a cleared screen
    DrawStatusLine(s, StatusText(s));
}

void DrawStatusLine(Session& s, std::string_view text) {
    if (s.board.Cfg.StatusLine == 0) return;
    ScreenModel& screen = s.platform.screen();
    const int row = screen.Row(), col = screen.Col();
    std::string shown = text.empty() ? s.output.StatusText : std::string(text);
    const int rows = ScreenRows(s);

    screen.SetWindow(1, rows);
    screen.SetColor(kBarColour, kBarBackground);
    screen.GotoRC(rows, 1);
    screen.Write(std::string(static_cast<size_t>(screen.Cols()), ' '));
    screen.SetColor(kBarColour, kBarBackground);
    screen.GotoRC(rows, 2);
    screen.Write(
        printable(std::string_view(shown).substr(0, std::min(shown.size(), kStatusWidth))));
    screen.SetWindow(1, rows - 1);
    // Back where the cursor was, kept inside the text area: text written on the bar's row
    // would overwrite the bar.
    screen.GotoRC(std::min(row, rows - 1), col);
    if (s.drop.GraphicsMode == 0) screen.SetColor(7, 0);
    s.output.StatusText = shown;
    s.platform.present();
}

int ScreenRows(Session& s) { return s.platform.screenRows(); }

std::string StatusText(Session& s) {
    const std::string bar = std::string(" ") + kBar + " ";
    return std::string(" Murmurix ") + kVersion + bar + Trim(s.drop.CallerName) + bar +
           Trim(s.MyUser.Handle) + bar + "COM" + Dec(s.drop.ComPort) + ", " +
           Dec(s.drop.ConnectBaud) + bar + "F10=User Off";
}

void FollowScreenSize(Session& s) {
    if (s.platform.takeScreenResized()) DrawStatusLine(s, "");
}

}  // namespace mx
