#pragma once
// A start that must not go on, refused before the node has touched anything shared: the
// reason on standard error and in the log (for the sysop), a line for the caller, then the
// closing step.  Nothing of another process's records is cleared on this way out.
#include <string>

namespace mx {

struct Session;

/// Refuses the start.  `forSysop` is the sysop's line (stderr, local screen, log);
/// `forCaller` the caller's (may be empty).  Ends the run with exit code 0.
[[noreturn]] void RefuseStart(Session& s, const std::string& forSysop,
                              const std::string& forCaller);

}  // namespace mx
