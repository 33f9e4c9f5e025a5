#include "startup/shutdown.h"

#include "files/log.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/serial.h"
#include "startup/errors.h"
#include "startup/session.h"

namespace mx {

void WaitOneSecond(Session& s) {
    Clock& clock = s.platform.clock();
    const uint32_t start = clock.Ticks();
    // More than 17 ticks, exact across midnight; the platform sleeps until then.
    for (int32_t elapsed = 0; (elapsed = ElapsedTicks(clock.Ticks(), start)) <= 17;)
        s.platform.idle(static_cast<uint32_t>(kTicksPerSecond - elapsed));
}

void HangUp(Session& s) {
    if (s.visit.LocalMode) return;
    PortSetDtr(s, 0);
    WaitOneSecond(s);
    PortSetDtr(s, 1);
}

void NormalWayOut(Session& s) {
    ClearRoom(s, s.drop.NodeNumber);
    ClearNode(s, s.drop.NodeNumber);
    RestoreNodeInfo(s);
    ClosingStep(s);
}

void ClosingStep(Session& s) {
    if (s.visit.PortActive) {
        PortClose(s);
        s.visit.PortActive = false;
    }
    ScreenModel& screen = s.platform.screen();
    screen.SetColor(7, 0);
    screen.NewLine();
    s.platform.present();
    LogLine(s, "Closing Log.");
    throw ProgramExit{0};
}

void EndProgram(Session&) { throw ProgramExit{0}; }

}  // namespace mx
