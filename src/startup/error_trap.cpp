#include "startup/error_trap.h"

#include "startup/session.h"

namespace mx {

// FIXME: the trap's levels, the burst rules and the carrier handler are being built.
void InstallErrorTrap(Session& s, int level) { s.trap.ErrorLevel = static_cast<int16_t>(level); }
void CountSharingViolation(Session&, const RunError& e) { throw e; }
void TrapError(Session&, const RunError&) { throw ProgramExit{0}; }
void OnCarrierLost(Session&) { RaiseAbort(); }

int RunTrapped(Session& s, const std::function<void(Session&)>& body) {
    try {
        body(s);
    } catch (const ProgramExit& e) {
        return e.code;
    } catch (const RunError& e) {
        s.platform.reportError(e.what());
        return 1;
    }
    return 0;
}

}  // namespace mx
