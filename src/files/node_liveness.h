#pragma once
// MURMURIX.LIV in the RAM directory: which nodes are alive.  A node's record in the node table
// says it is in the chat; a lock the node holds for its whole visit says its process is
// alive.  The kernel drops the lock however the process ends (its way out, a crash, kill -9,
// the OOM killer), so a record marked active whose node holds no lock belongs to a process
// that is gone, and the first node that notices clears it as the way out would have.
//
// Record n at byte (n-1)*8:
//   off len field
//     0   1 alive lock: node n holds a write lock on this byte from entry to its end
//     1   1 clearing lock: held while node n's records are taken over or cleared
//     2   1 VisitState (0 none, 1 entered the node table, 2 in the chat)
//     3   1 SavedBoardStatus    node n's bytes of NODEINFO.DAT as it found them, so that
//     4   1 SavedPageState      a node clearing it can put them back as its way out would
//     5   1 SavedBoardActivity
//     6   1 BoardSaved (1 when the three bytes above hold something)
//     7   1 (0)
// The locks are the point; the bytes under them are not used for anything else.
//
// Why a file of its own: the alive locks are held for hours, so they must never meet the
// whole-file locks of the other shared files (InitNodeTable, AppendUser) or the record locks
// of the node table, which a lock on a byte range there would.  A lock needs no process id,
// which means nothing on another machine, and byte-range locks work on a network file system
// that supports them.  A node whose file system refuses locks runs without liveness (logged).
//
// Exactly one node clears a dead node: the clearing lock is taken without waiting (a node
// that finds it held leaves the work to its holder), and under it the record and the alive
// lock are looked at again.  A node starting on a number takes the same clearing lock, then
// the alive lock; so a clearer never clears a node that has just started, and a number held
// alive by a running process (even a stopped or slow one) is never cleared or shared.
#include <array>
#include <cstdint>

#include "ground/records.h"

namespace mx {

struct Board;

enum class VisitState : uint8_t { None = 0, Entered = 1, InChat = 2 };

/// A record of MURMURIX.LIV (the bytes under the locks).
struct LivenessRecord {
    VisitState State = VisitState::None;
    uint8_t SavedBoardStatus = 0, SavedPageState = 0, SavedBoardActivity = 0;
    bool BoardSaved = false;
};

using LivenessBytes = std::array<uint8_t, 8>;
/// Where node n's record starts; its alive lock is the byte there.
inline int64_t LivenessOffset(int n) { return (static_cast<int64_t>(n) - 1) * 8; }
LivenessBytes Encode(const LivenessRecord& r);
LivenessRecord DecodeLiveness(const LivenessBytes& b);

/// The answer of HoldAlive.
enum class AliveLock {
    Held,         // this node holds its alive lock now, until its process ends
    InUse,        // another running process holds this node number
    Unavailable,  // the file system refuses locks: the node runs without liveness
    Unshared,     // taken, but a second open of the file does not see it: locks are not
                  // shared here, so this node judges no other (LivenessOn stays false)
};
/// Takes this node's alive lock (b.files.liveness must be open), then tests that the lock is
/// shared: a second open of the file must see it.  A file system that grants locks without
/// enforcing them (or only within one open) would have this node clear living nodes.
AliveLock HoldAlive(Board& b);
/// True when a process other than this Board's holds node n's alive lock.
bool NodeAlive(Board& b, int n);

/// Node n's clearing lock for the scope: taken at once when `wait` is false (Held() tells),
/// or waited for up to the file's lock wait (a clearer holds it for milliseconds).
class ClearingLock {
public:
    ClearingLock(Board& b, int n, bool wait);
    ~ClearingLock();
    ClearingLock(const ClearingLock&) = delete;
    ClearingLock& operator=(const ClearingLock&) = delete;
    bool Held() const { return held_; }
    void Release();

private:
    Board& b_;
    int node_;
    bool held_ = false;
};

/// What a process that ended without its way out left of node n.
struct LeftBehind {
    int node = 0;  // 0: nothing was left
    NodeRecord record;
    LivenessRecord live;
};

/// Node n's records as a process that is gone left them: its node record (read as it is,
/// busy byte or not) and its liveness record.  node 0 when the record is free.
LeftBehind ReadLeftBehind(Board& b, int n);

/// This node's own visit state, for whoever might have to clear it.
void NoteVisitState(Board& b, VisitState state);
/// This node's bytes of NODEINFO.DAT as MarkInChat found them.
void SaveBoardBytes(Board& b);

/// Puts back the board's bytes of a node that is gone, as its way out would have, unless the
/// board has written its own since (PageState and BoardActivity no longer this program's).
void RestoreLeftBoardBytes(Board& b, const LeftBehind& left);
/// Clears the room of a node that is gone and tells the other callers, once, that its caller
/// lost the connection (only when it was in the chat, as the trap tells them).
void ClearLeftRoomAndTell(Board& b, const LeftBehind& left);

/// The chat's liveness check: every record of another node that is marked active (or left
/// busy) while no process holds that node's alive lock is cleared as the way out would clear
/// it (record, room and its invitations, board status) and announced once.  Costs one read
/// of the node table and one lock query per active record.  Returns the nodes cleared here.
int ClearDeadNodes(Board& b);

}  // namespace mx
