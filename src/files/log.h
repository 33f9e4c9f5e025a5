#pragma once
// The node log MURMLOG!.<node> in the data directory: appended, never truncated; each run
// starts with a line of 78 "=", every other line is "MM-DD-YYYY, HH:MM:SS text" with CR LF.
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// The log file's path for this node.
std::string LogPath(const Session& s);
void OpenLog(Session& s);
/// One dated line; nothing when logging is off or the log is not open yet.  An error while
/// writing is handled at the trap's first level.
void LogLine(Session& s, std::string_view text);

}  // namespace mx
