#include "startup/shutdown.h"

#include "startup/errors.h"
#include "startup/session.h"

namespace mx {

// FIXME: the normal way out and the closing step are being built.
void WaitOneSecond(Session& s) {
    uint32_t start = s.platform.clock().Ticks();
    while (ElapsedTicks(s.platform.clock().Ticks(), start) <= 17) s.platform.idle(18 - ElapsedTicks(s.platform.clock().Ticks(), start));
}
void HangUp(Session&) {}
void NormalWayOut(Session& s) { ClosingStep(s); }
void ClosingStep(Session&) { throw ProgramExit{0}; }
void EndProgram(Session&) { throw ProgramExit{0}; }

}  // namespace mx
