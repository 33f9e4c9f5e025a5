#pragma once
// Taking a node number for a program's run: the one routine by which a caller's node and the
// chat-network link alike enter the node table, so that both take and refuse the same records.
//
// The number is taken under its clearing lock (files/node_liveness.h): first the alive lock,
// which a running process on the same number holds (the number is then refused, and nothing
// of that process's is touched); then the record, which a process that is gone may have
// left.  Where the file system refuses locks there is no liveness to ask, and the record is
// taken whatever it holds, as the board gave this number to this run.
#include "files/node_liveness.h"
#include "ground/records.h"

namespace mx {

struct Board;

struct NodeTaking {
    /// False when another running process holds the number: nothing was written.
    bool Taken = false;
    /// The record as it was found (to name whoever holds a refused number).
    NodeRecord Found;
    /// What a process that is gone left on the number; its room and its notice to the others
    /// are the taker's to clear (ClearLeftRoomAndTell) once the ring and the rooms are open.
    LeftBehind Left;
    /// What became of the alive lock; Unavailable with Taken false: the file system refuses
    /// locks while line 13 asks for them, and nothing was written.
    AliveLock Alive = AliveLock::Unavailable;
};

/// Takes node b.Node for this run: `me` becomes its record and `state` its visit state.
/// The node table and the liveness file must be open.
NodeTaking TakeNode(Board& b, const NodeRecord& me, VisitState state);

}  // namespace mx
