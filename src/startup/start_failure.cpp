#include "startup/start_failure.h"

#include "files/log.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "platform/port_choice.h"
#include "startup/caller_port.h"
#include "startup/local_print.h"
#include "startup/shutdown.h"
#include "terminal/connection.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

// "murmurix: node 3: " once the drop file has said which node this is.
std::string sysopLine(Session& s, std::string_view what) {
    std::string line = "murmurix: ";
    if (s.connection.DropFileRead) line += "node " + Dec(s.board.Node) + ": ";
    return line + std::string(what);
}

// Whether a caller waits on a connection: not a local one, not a test run; before the drop
// file has been read the board's connection is taken to hold one.
bool remoteCaller(const Session& s) {
    if (s.switches.LocalMode || s.switches.InitMode) return false;
    if (s.connection.PortActive) return true;
    return !s.connection.DropFileRead || s.drop.ComPort > 0;
}

void tellCaller(Session& s, Refusal why) {
    const std::string line = RefusalLine(why);
    if (line.empty() || !remoteCaller(s)) return;
    const std::string text = "\r\n" + line + "\r\n";
    if (s.connection.PortActive) {
        PortSendText(s, text);
        return;
    }
    // The port is not open yet: open it for the line and close it again.  A port that cannot
    // be opened (MXPORT not understood, no socket on the handle) has been reported already;
    // where the drop file named the caller's socket, the line goes there instead.
    auto sendOnce = [&](bool socketOnly) {
        try {
            std::vector<std::string> notes;
            PortSettings settings = CallerPortSettings(s, notes);
            settings.port = s.drop.ComPort > 0 ? s.drop.ComPort : 1;
            settings.askCharset = false;
            if (s.board.Cfg.MaxNodes == 0) settings.handshake = 0;  // no configuration read yet
            if (socketOnly) {
                settings.socketHandle = s.drop.SocketHandle;
                settings.socketOverMxport = true;
            }
            PortOpen(s, settings);
            PortSendText(s, text);
            PortClose(s);
            return true;
        } catch (const RunError&) {
        } catch (const std::exception&) {
        }
        return false;
    };
    if (!sendOnce(false) && s.drop.SocketHandle >= 0 && IsOpenSocket(s.drop.SocketHandle))
        sendOnce(true);
}

}  // namespace

std::string RefusalLine(Refusal why) {
    switch (why) {
        case Refusal::Fault:
        case Refusal::Barred:
            return "Sorry, the chat is not available now.";
        case Refusal::BoardClosing:
            return "Sorry, the chat is not available now: the board is closing it.";
        case Refusal::NodeNotSetUp:
            return "Sorry, the chat is not available now: this node is not set up for it.";
        case Refusal::Quiet:
            break;
    }
    return {};
}

void TellSysop(Session& s, std::string_view what) {
    if (s.switches.LocalMode) {
        PrintLine(s, what);
    } else {
        s.platform.reportError(sysopLine(s, what));
    }
    LogLine(s.board, what);
}

void ReportStartFailure(Session& s, std::string_view what, Refusal why, bool log) {
    if (!s.switches.LocalMode) s.platform.reportError(sysopLine(s, what));
    if (log) LogLine(s.board, what);
    tellCaller(s, why);
}

void EndStart(Session& s, std::string_view what, Refusal why, bool waitASecond) {
    ReportStartFailure(s, what, why);
    if (waitASecond) WaitOneSecond(s);
    EndProgram(s);
}

}  // namespace mx
