#pragma once
// Every start-up that does not lead to the chat goes through here, so that a remote visit
// never just ends in silence.  The sysop gets one line on standard error ("murmurix: node 3:
// what failed, where; what happens next"), and the same line in the node log once it is
// open; a remote caller gets one plain line saying that the chat is not available now, and
// why where a caller may know it, before the connection closes.  When start-up has not
// opened the caller's port yet, it is opened for that line and closed again.  The run then
// ends as its classic path does, with its classic exit code.  A local caller (LOCAL) reads
// the local screen, which shows the classic messages; nothing more is written.
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// What the caller is told.
enum class Refusal {
    Fault,         // the installation is not right: "Sorry, the chat is not available now."
    BoardClosing,  // HALT.!!!
    NodeNotSetUp,  // a node number outside the configuration
    Barred,        // BADUSERS.LST (BADUSER.BBS says the rest)
    Quiet,         // nothing (the 7-bit caller, whom the chat never serves)
};

/// The sysop's line and the caller's.  `what` is the sysop's text without the program's name
/// and node; `log` false when the classic path has logged it already.
void ReportStartFailure(Session& s, std::string_view what, Refusal why, bool log = true);
/// Reports, waits one second when the classic path does, and ends the run (exit code 0).
[[noreturn]] void EndStart(Session& s, std::string_view what, Refusal why, bool waitASecond);

/// A line for the sysop that is no failure (a setting not understood, a handle not usable):
/// standard error and the log, or the local screen for a local caller.
void TellSysop(Session& s, std::string_view what);

/// The caller's plain line for a refusal ("" for Quiet).
std::string RefusalLine(Refusal why);

}  // namespace mx
