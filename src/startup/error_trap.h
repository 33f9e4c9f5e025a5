#pragma once
// The error trap: one catch site around the whole run (RunTrapped).  Its level (ErrorLevel,
// set with InstallErrorTrap) decides how much a fatal error undoes: 1 before the node has
// entered the table, 2 afterwards, 3 inside the chat.  The retry of sharing violations around
// every shared-file operation is files/sharing_retry.h.
#include <functional>

#include "ground/errors.h"

namespace mx {

struct Session;

/// The trap itself for error E at the current level: announces, logs, clears the node's
/// records as the level requires, closes the port and ends the run (throws ProgramExit).
[[noreturn]] void TrapError(Session& s, const RunError& e);

/// Runs `body` (start-up, chat, way out) inside the trap.  Returns the process exit code.
int RunTrapped(Session& s, const std::function<void(Session&)>& body);

}  // namespace mx
