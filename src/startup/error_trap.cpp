#include "startup/error_trap.h"

#include <new>

#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/serial.h"
#include "startup/local_print.h"
#include "startup/session.h"
#include "startup/shutdown.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "util/timedate.h"

namespace mx {
namespace {

// A burst of sharing violations ends the run when its count reaches this...
constexpr int kObnoxiousBurst = 50;
// ...with no gap longer than this between two violations.
constexpr int64_t kBurstGapSeconds = 5;

// Codes for failures that do not arrive as a numbered error.
constexpr int kErrOutOfMemory = 7;
constexpr int kErrInternal = 51;

// More than kBurstGapSeconds since the last violation?  A date the arithmetic cannot take
// counts as a long gap: the burst starts over rather than ending the run.
bool longGap(const ErrorTrap& t, const std::string& time, const std::string& date) {
    try {
        return SecondsBetween(t.LastShareTime, t.LastShareDate, time, date) > kBurstGapSeconds;
    } catch (const RunError&) {
        return true;
    }
}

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
        s.trap.InLogLine = false;  // a failed LogLine leaves its flag set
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
    if (s.visit.PortActive) {
        s.visit.PortActive = false;
        trapStep(s, [&] { PortClose(s); });
    }
    throw ProgramExit{0};
}

int exitCodeFor(int code) { return code >= 1 && code <= 255 ? code : 1; }

int trapped(Session& s, const RunError& e) {
    if (s.visit.NoErrorTrap) {
        // No trap: the run-time's own report, a failing exit code, nothing undone.
        std::string report = "murmurix: run-time error " + Dec(e.code);
        if (std::string detail = detailLine(e); !detail.empty()) report += " (" + std::string(e.what()) + ")";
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

void InstallErrorTrap(Session& s, int level) { s.trap.ErrorLevel = static_cast<int16_t>(level); }

void CountSharingViolation(Session& s, const RunError& e) {
    ErrorTrap& t = s.trap;
    // Without the trap, and while LogLine writes, a violation is an error like any other.
    if (s.visit.NoErrorTrap || t.InLogLine) throw e;
    Clock& clock = s.platform.clock();
    const std::string date = clock.DateText(), time = clock.TimeText();
    if (t.LastShareDate.empty() || t.LastShareTime.empty()) {
        t.ShareErrors = 1;
        t.LastShareDate = date;
        t.LastShareTime = time;
        return;
    }
    ++t.ShareErrors;
    if (longGap(t, time, date)) t.ShareErrors = 0;
    if (t.ShareErrors < kObnoxiousBurst) {
        t.LastShareDate = date;
        t.LastShareTime = time;
        return;
    }
    // The trap's own steps give the operation up and go on with the next step.
    if (t.Handling) throw e;
    // The notice must not turn into a carrier-loss abort on its way to the caller.
    s.visit.CarrierHandlerInstalled = false;
    trapStep(s, [&] { OutText(s, "Obnoxious Sharing Violations!", LineEnd::NewLine); });
    TrapError(s, e);
}

void TrapError(Session& s, const RunError& e) {
    if (s.trap.Handling) finalExit(s, e.code);
    s.trap.Handling = true;
    s.visit.CarrierHandlerInstalled = false;
    // While LogLine writes, the first level applies: no retry, no clean-up, no logging.
    const bool inLogLine = s.trap.InLogLine;
    s.trap.InLogLine = false;
    const int level = inLogLine ? 1 : s.trap.ErrorLevel;

    if (const std::string detail = detailLine(e); !detail.empty()) {
        trapStep(s, [&] { PrintLine(s, detail); });
        if (!inLogLine) trapStep(s, [&] { LogLine(s, detail); });
    }
    if (level >= 2) {
        const int node = s.drop.NodeNumber;
        if (level == 3 && e.code != kErrAbort)
            trapStep(s, [&] { SendMessage(s, std::string("ERROROUT") + kControlMark, 0, s.MyNode.Room); });
        trapStep(s, [&] { LogLine(s, "Fatal Error #" + Dec(e.code) + "...Murmurix Aborted..."); });
        trapStep(s, [&] { ClearRoom(s, node); });
        trapStep(s, [&] { ClearNode(s, node); });
        trapStep(s, [&] { RestoreNodeInfo(s); });
    }
    finalExit(s, e.code);
}

void OnCarrierLost(Session& s) {
    // The handler's own output meets the lost carrier again: that must not start it anew.
    if (s.visit.HandlingCarrierLoss) RaiseAbort();
    s.visit.HandlingCarrierLoss = true;
    SendMessage(s, std::string("NO CARRIER") + kControlMark, 0, s.MyNode.Room);
    OutText(s, "NO CARRIER", LineEnd::NewLine);
    RaiseAbort();
}

int RunTrapped(Session& s, const std::function<void(Session&)>& body) {
    try {
        body(s);
        return 0;
    } catch (const ProgramExit& exit) {
        return exit.code;
    } catch (const RunError& e) {
        return trapped(s, e);
    } catch (const std::bad_alloc&) {
        return trapped(s, RunError(kErrOutOfMemory, "out of memory"));
    } catch (const std::exception& e) {
        return trapped(s, RunError(kErrInternal, std::string("internal error: ") + e.what()));
    }
}

}  // namespace mx
