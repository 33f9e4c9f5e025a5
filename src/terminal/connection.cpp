/*
 * Passes the visit's port operations on to the platform's port and adds what needs the session:
 * the caller's screen size with its fallbacks, the hang-up and the reaction to a lost carrier.
 * Size questions go to the local screen in LOCAL mode, else to an active port, else to a default.
 * CarrierLost only judges; CheckCarrier acts on the answer and ends in an abort, so the code after
 * a call to it runs only when no loss was found.
 */
#include "terminal/connection.h"

#include <chrono>
#include <string>

#include "files/control_message.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

void PortOpen(Session& s, const PortSettings& settings) { s.platform.openPort(settings); }

void PortClose(Session& s) { s.platform.port().Close(); }

void PortFlushInput(Session& s) { s.platform.port().FlushInput(); }

bool PortCharsWaiting(Session& s) { return s.platform.port().CharsWaiting(); }

uint8_t PortReadChar(Session& s) { return s.platform.port().ReadChar(); }

std::string PortReadKey(Session& s) { return s.platform.port().ReadKey(); }

void PortSendText(Session& s, std::string_view text) { s.platform.port().SendText(text); }

void PortSetDtr(Session& s, int on) { s.platform.port().SetDtr(on != 0); }

void PortSetCarrierWatch(Session& s, int mode) { s.platform.port().SetCarrierWatch(mode); }

std::string PortNotice(Session& s) { return s.platform.port().Notice(); }

int CallerRows(Session& s) {
    // A local caller reads the rows above the status line; its bar is not part of the page.
    if (s.switches.LocalMode) return s.platform.screenRows() - (s.board.Cfg.StatusLine ? 1 : 0);
    return s.connection.PortActive ? s.platform.port().CallerRows() : 0;
}

int CallerCols(Session& s) {
    constexpr int kDefaultCols = 80;
    int cols = 0;
    if (s.switches.LocalMode)
        cols = s.platform.screen().Cols();
    else if (s.connection.PortActive)
        cols = s.platform.port().CallerCols();
    // Zero or less from either source counts as unknown, so the result is always positive.
    return cols > 0 ? cols : kDefaultCols;
}

int PageRows(Session& s) {
    // Used when the drop file names no page length and the connection does not tell the
    // caller's rows.
    constexpr int kDefaultPageRows = 24;
    const int rows = CallerRows(s);
    if (rows > 0) return rows;
    // The drop file's length is passed on unchecked and may be 2 or less; WaitWhenPageFull and
    // PagingOn allow for that.
    return s.drop.PageLengthGiven ? s.drop.PageLength : kDefaultPageRows;
}

int OutputTimeoutSeconds(const Session& s) {
    return s.board.Cfg.ComplexTimeOut > 0 ? s.board.Cfg.ComplexTimeOut : 60;
}

void PortSetOutputTimeout(Session& s) {
    s.platform.port().SetOutputTimeout(std::chrono::seconds(OutputTimeoutSeconds(s)));
}

void HangUp(Session& s) {
    if (s.switches.LocalMode) return;
    PortSetDtr(s, 0);
    // DTR has to stay low for a while for the other end to take it as a hang-up.
    WaitOneSecond(s);
    PortSetDtr(s, 1);
}

bool CarrierLost(Session& s) {
    return s.connection.CarrierWatched && s.connection.PortActive &&
           s.platform.port().CarrierLost();
}

void CheckCarrier(Session& s) {
    if (!CarrierLost(s)) return;
    // Once: the notice below goes nowhere, and the trap that follows must not come back here.
    s.connection.CarrierWatched = false;
    // The reason is noted before the abort is raised, because LogWayOut prefers a note to the
    // error's own text.
    switch (s.platform.port().OutputLost()) {
        case OutputLoss::TimedOut:
            NoteWayOut(s, "carrier lost: the caller took no output for " +
                              std::to_string(OutputTimeoutSeconds(s)) + " seconds");
            break;
        case OutputLoss::TooFarBehind:
            NoteWayOut(s, "carrier lost: the caller fell more than a megabyte behind the output");
            break;
        case OutputLoss::None:
            NoteWayOut(s, "carrier lost: the caller hung up or the connection broke");
            break;
    }
    SendControl(s, Control::NoCarrier, {}, 0, s.MyNode.Room);
    OutText(s, "NO CARRIER", LineEnd::NewLine);
    RaiseAbort();
}

}  // namespace mx
