#include "startup/error_trap.h"

#include <new>

#include "files/control_message.h"
#include "files/log.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/platform.h"
#include "startup/local_print.h"
#include "startup/start_failure.h"
#include "startup/way_out.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {
namespace {

// The number as the screen shows it: a blank where a minus sign would stand.
std::string signedNumber(int value) { return value < 0 ? Dec(value) : " " + Dec(value); }

// The detail a RunError carries for the sysop, or empty when it has only the generic text.
std::string detailLine(const RunError& e) {
    if (e.code == kErrAbort) return {};
    std::string text = e.what();
    if (text.empty() || text == RunError(e.code).what()) return {};
    for (char& c : text)
        if (c == '\r' || c == '\n') c = ' ';
    return "Error " + Dec(e.code) + ": " + text;
}

// One of the trap's own steps.  An error inside it ends that step only, so the steps after it
// still clear what they can.
template <class Step>
void trapStep(Session& s, Step&& step) {
    try {
        step();
    } catch (const RunError&) {
        s.board.retry.InLogLine = false;  // a failed LogLine leaves its flag set
    } catch (const std::exception&) {
    }
}

// Level 1 and the end of every level: announce, close the port, exit code 0.
[[noreturn]] void finalExit(Session& s, int code) {
    if (code != kErrAbort) {
        trapStep(s, [&] {
            s.platform.beep();
            PrintLine(s, "ERROR: " + signedNumber(code));
            s.platform.beep();
            WaitOneSecond(s);
        });
    }
    if (s.connection.PortActive) {
        s.connection.PortActive = false;
        trapStep(s, [&] { PortClose(s); });
    }
    throw ProgramExit{0};
}

int exitCodeFor(int code) { return code >= 1 && code <= 255 ? code : 1; }

// Every fatal error reaches the sysop's standard error as one line; one before the visit has
// begun is a start-up that fails, so the caller is told too.  The clean abort is no error.
void reportFatal(Session& s, const RunError& e) {
    if (e.code == kErrAbort) return;
    std::string what = "Error " + Dec(e.code);
    if (const std::string detail = detailLine(e); !detail.empty()) what = detail;
    // A detail that is a sentence of its own ("... Murmurix ends.") says what happens next.
    const bool sentence = !what.empty() && what.back() == '.';
    if (!s.chat.entered)
        ReportStartFailure(s, what + (sentence ? "" : "; the chat does not start"), Refusal::Fault,
                           false);
    else
        ReportStartFailure(s, what + (sentence ? "" : "; the visit ends"), Refusal::Quiet, false);
}

int trapped(Session& s, const RunError& e) {
    if (s.board.retry.TrapOff) {
        // No trap: the run-time's own report, a failing exit code, nothing undone.
        std::string report = "murmurix: run-time error " + Dec(e.code);
        if (std::string detail = detailLine(e); !detail.empty())
            report += " (" + std::string(e.what()) + ")";
        s.platform.reportError(report);
        return exitCodeFor(e.code);
    }
    try {
        TrapError(s, e);
    } catch (const ProgramExit& exit) {
        return exit.code;
    } catch (...) {
    }
    return 1;
}

}  // namespace

void TrapError(Session& s, const RunError& e) {
    if (s.board.retry.TrapSteps) finalExit(s, e.code);
    s.board.retry.TrapSteps = true;
    s.connection.CarrierWatched = false;
    // A log that cannot be written (a full disk, a size limit) is closed by LogLine; the
    // sysop reads why on standard error instead, and the visit still ends with the clean-up
    // of its level, so the others are told and the node does not stay listed.
    const bool inLogLine = s.board.retry.InLogLine;
    s.board.retry.InLogLine = false;
    const int level = s.trap.ErrorLevel;

    if (const std::string detail = detailLine(e); !detail.empty()) {
        trapStep(s, [&] { PrintLine(s, detail); });
        trapStep(s, [&] { LogLine(s.board, detail); });
    }
    if (inLogLine) {
        trapStep(s, [&] {
            s.platform.reportError("murmurix: node " + Dec(s.board.Node) +
                                   ": the log cannot be written (" + std::string(e.what()) +
                                   "); the visit ends, " + WayOutOfError(e) + ".");
        });
    } else {
        trapStep(s, [&] { reportFatal(s, e); });
    }
    if (level < 2) trapStep(s, [&] { LogWayOut(s, &e); });
    if (level >= 2) {
        const int node = s.board.Node;
        if (level == 3 && e.code != kErrAbort)
            trapStep(s, [&] { SendControl(s, Control::ErrorOut, {}, 0, s.MyNode.Room); });
        trapStep(s, [&] { LogWayOut(s, &e); });
        trapStep(
            s, [&] { LogLine(s.board, "Fatal Error #" + Dec(e.code) + "...Murmurix Aborted..."); });
        trapStep(s, [&] { ClearRoom(s.board, node); });
        trapStep(s, [&] { ClearNode(s.board, node); });
        trapStep(s, [&] { RestoreNodeInfo(s.board); });
    }
    finalExit(s, e.code);
}

int RunTrapped(Session& s, const std::function<void(Session&)>& body) {
    try {
        body(s);
        return 0;
    } catch (const ProgramExit& exit) {
        return exit.code;
    } catch (const ObnoxiousSharing& e) {
        // The caller hears why before the trap ends the run.
        if (!s.board.retry.TrapOff)
            trapStep(s, [&] { OutText(s, "Obnoxious Sharing Violations!", LineEnd::NewLine); });
        NoteWayOut(s, "sharing violations: another node held a lock for too long (" +
                          std::string(e.what()) + ")");
        return trapped(s, e);
    } catch (const RunError& e) {
        return trapped(s, e);
    } catch (const std::bad_alloc&) {
        return trapped(s, RunError(kErrOutOfMemory, "out of memory"));
    } catch (const std::exception& e) {
        return trapped(s, RunError(kErrInternal, std::string("internal error: ") + e.what()));
    }
}

}  // namespace mx
