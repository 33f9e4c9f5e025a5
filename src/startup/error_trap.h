#pragma once
// The error trap: one catch site around the whole run (RunTrapped) and the retry of sharing
// violations around every shared-file operation (Retry).  Its level decides how much a fatal
// error undoes: 1 before the node has entered the table, 2 afterwards, 3 inside the chat.
#include <functional>
#include <utility>

#include "startup/errors.h"

namespace mx {

struct Session;

/// Sets ErrorLevel and (unless NOERR) makes the trap active.
void InstallErrorTrap(Session& s, int level);

/// Counts one sharing violation by the burst rules.  Returns normally when the failed
/// operation is to be retried; ends the run (throws ProgramExit) on an obnoxious burst.
/// Rethrows the violation when it is not to be retried: without the trap (NOERR), while
/// LogLine writes, and, past the burst limit, inside the trap's own clean-up steps (which
/// then skip that step).
void CountSharingViolation(Session& s, const RunError& e);

/// Runs a shared-file operation, retrying it while it fails with a sharing violation, as the
/// trap's burst rules allow.  Outside the trap (NOERR) the violation propagates.
template <class Op>
decltype(auto) Retry(Session& s, Op&& op) {
    while (true) {
        try {
            return op();
        } catch (const RunError& e) {
            if (e.code != kErrSharing) throw;
            CountSharingViolation(s, e);
        }
    }
}

/// The trap itself for error E at the current level: announces, logs, clears the node's
/// records as the level requires, closes the port and ends the run (throws ProgramExit).
[[noreturn]] void TrapError(Session& s, const RunError& e);

/// The carrier-loss handler: tells the other nodes, shows "NO CARRIER", raises the abort.
[[noreturn]] void OnCarrierLost(Session& s);

/// Runs `body` (start-up, chat, way out) inside the trap.  Returns the process exit code.
int RunTrapped(Session& s, const std::function<void(Session&)>& body);

}  // namespace mx
