#pragma once
// The node log MURMLOG!.<node> in the data directory: appended, never truncated; each run
// starts with a line of 78 "=", every other line is "MM-DD-YYYY, HH:MM:SS text" with CR LF.
#include <string>
#include <string_view>

namespace mx {

struct Board;

/// The log file's path for this node.
std::string LogPath(const Board& b);
void OpenLog(Board& b);
/// One dated line, written whole or not at all; nothing when logging is off or the log is not
/// open.  A line that cannot be written (a full disk, a file-size limit) closes the log and
/// ends the visit through the trap, which is not retried, logs nothing more and tells the
/// sysop on standard error instead, but clears the node's records as its level requires.
void LogLine(Board& b, std::string_view text);

}  // namespace mx
