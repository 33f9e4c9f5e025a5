#pragma once
// The way out in plain words: a line the log gets just before the run's last line ("Closing
// Log." or the trap's "Fatal Error #n..."), so that a hang-up, a sysop's DROP, a signal from
// the board and a full disk, which all end in the same last line, can be told apart.
#include <string>

namespace mx {

struct Session;
struct RunError;

/// What the log says of an error for which nobody noted a way out (NoteWayOut).
std::string WayOutOfError(const RunError& e);
/// Logs "Way out: ..." with what was noted, else what `error` says; nothing when neither
/// tells anything.
void LogWayOut(Session& s, const RunError* error = nullptr);

}  // namespace mx
