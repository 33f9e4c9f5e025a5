/*
 * Ends a run in layers: the full way out gives up this node's room and node records, then enters
 * the closing step, which refused starts enter directly.
 */
#include "startup/shutdown.h"

#include "files/log.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "startup/way_out.h"
#include "terminal/connection.h"
#include "visit/session.h"

namespace mx {

void NormalWayOut(Session& s) {
    ClearRoom(s.board, s.board.Node);
    ClearNode(s.board, s.board.Node);
    RestoreNodeInfo(s.board);
    ClosingStep(s);
}

void ClosingStep(Session& s) {
    // A 7-bit caller is turned away before the port is opened, so there may be nothing to close.
    if (s.connection.PortActive) {
        PortClose(s);
        s.connection.PortActive = false;
    }
    ScreenModel& screen = s.platform.screen();
    screen.SetColor(7, 0);
    screen.NewLine();
    s.platform.present();
    LogWayOut(s);
    LogLine(s.board, "Closing Log.");
    // Must stay last: RunStartup calls this without a return after it and relies on control not
    // coming back.
    throw ProgramExit{0};
}

void EndProgram(Session&) { throw ProgramExit{0}; }

}  // namespace mx
