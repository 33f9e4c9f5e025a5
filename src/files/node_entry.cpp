/*
 * Enters this run in the node table while holding the number's clearing lock, where the file
 * system grants it, from before the old record is read until the new one is written, so that no
 * other node clears the number in between.
 */
#include "files/node_entry.h"

#include "files/board.h"
#include "files/log.h"
#include "files/node_table.h"
#include "util/strings.h"

namespace mx {

NodeTaking TakeNode(Board& b, const NodeRecord& me, VisitState state) {
    NodeTaking taking;
    const int n = b.Node;
    ClearingLock clearing(b, n, true);
    taking.Found = ReadNode(b, n);
    taking.Alive = HoldAlive(b);
    if (taking.Alive == AliveLock::InUse) return taking;
    // Every write to the shared files would lock, and fail: the start is refused instead.
    if (taking.Alive == AliveLock::Unavailable && b.Cfg.FileLocking == 1) return taking;
    // This must follow HoldAlive, which switches liveness on; without liveness nothing is reported
    // as left behind.
    taking.Left = ReadLeftBehind(b, n);
    if (taking.Left.node != 0)
        LogLine(b, "Node " + Dec(n) +
                       " was left in the chat by a run that ended without clearing it (" +
                       Trim(taking.Left.record.Handle) + "); it is cleared and taken.");
    // The state goes in before the record, so the new record never stands beside an earlier
    // visit's state.
    NoteVisitState(b, state);
    WriteNode(b, n, me);
    clearing.Release();
    taking.Taken = true;
    return taking;
}

}  // namespace mx
