/*
 * Decides through byte-range locks which nodes still have a running process, and clears up after
 * those that do not. HoldAlive takes this node's alive lock and sets LivenessOn only when the lock
 * proves visible to a second open; the other routines test that flag through usable, so they do
 * nothing, or take every node for alive, until then. ClearDeadNodes picks suspects from the node
 * table, and clearIfDead checks each again under its clearing lock before removing anything. The
 * saved visit state and board bytes tell the clearer what to put back and whether to announce the
 * loss.
 */
#include "files/node_liveness.h"

#include <algorithm>
#include <vector>

#include "files/board.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "ground/errors.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kAliveByte = 0, kClearingByte = 1, kStateByte = 2, kBoardBytes = 3;

int64_t recordOffset(int n) { return LivenessOffset(n); }

bool usable(const Board& b, int n) {
    return b.files.LivenessOn && b.files.liveness.IsOpen() && ValidNode(b, n);
}

LivenessRecord readLiveness(Board& b, int n) {
    LivenessBytes bytes{};
    ReadShared(b, b.files.liveness, recordOffset(n), bytes);
    return DecodeLiveness(bytes);
}

// Clears node n's records if its process is gone; false when it is alive after all, free, or
// another node is clearing it.
bool clearIfDead(Board& b, int n) {
    ClearingLock clearing(b, n, false);
    if (!clearing.Held()) return false;
    const LeftBehind left = ReadLeftBehind(b, n);
    // Both tests are repeated under the lock: since the table was read, another node may have
    // cleared the record or a new process may have taken the number.
    if (left.node == 0 || NodeAlive(b, n)) return false;
    // The record can be wiped now because left holds a copy, from which the two steps below take
    // the room, the handle and the board's bytes.
    ClearNode(b, n);
    RestoreLeftBoardBytes(b, left);
    ClearLeftRoomAndTell(b, left);
    // Nothing of the old visit stays for the next one on this number.
    const LivenessBytes none{};
    // Starts at byte 2 and covers six bytes, leaving out the two lock bytes, of which this node
    // holds the second.
    WriteShared(b, b.files.liveness, recordOffset(n) + kStateByte,
                std::span<const uint8_t>(none.data() + kStateByte, none.size() - kStateByte));
    clearing.Release();
    LogLine(b, "Node " + Dec(n) + " (" + Trim(left.record.Handle) +
                   ") ended without leaving the chat; its records are cleared.");
    return true;
}

// True when another open of the liveness file sees this open's lock on the byte at `at`.
bool seenBySecondOpen(Board& b, int64_t at) {
    try {
        SharedFile probe;
        probe.Open(b.files.liveness.Path(), OpenMode::ReadWrite);
        return probe.LockedElsewhere(at, 1);
    } catch (const RunError&) {
        // A probe that fails proves nothing, so the lock counts as not shared and this node will
        // judge no other.
        return false;
    }
}

}  // namespace

LivenessBytes Encode(const LivenessRecord& r) {
    LivenessBytes b{};
    b[kStateByte] = static_cast<uint8_t>(r.State);
    b[kBoardBytes] = r.SavedBoardStatus;
    b[kBoardBytes + 1] = r.SavedPageState;
    b[kBoardBytes + 2] = r.SavedBoardActivity;
    b[kBoardBytes + 3] = r.BoardSaved ? 1 : 0;
    return b;
}

LivenessRecord DecodeLiveness(const LivenessBytes& b) {
    LivenessRecord r;
    // The range is checked before the cast: a byte from 3 to 255 becomes None.
    r.State = b[kStateByte] <= 2 ? static_cast<VisitState>(b[kStateByte]) : VisitState::None;
    r.SavedBoardStatus = b[kBoardBytes];
    r.SavedPageState = b[kBoardBytes + 1];
    r.SavedBoardActivity = b[kBoardBytes + 2];
    r.BoardSaved = b[kBoardBytes + 3] == 1;
    return r;
}

AliveLock HoldAlive(Board& b) {
    const int n = b.Node;
    // Off until both the lock and the probe succeed, so each early return leaves this node unable
    // to clear others.
    b.files.LivenessOn = false;
    if (!b.files.liveness.IsOpen() || !ValidNode(b, n)) return AliveLock::Unavailable;
    try {
        if (!b.files.liveness.TryLock(recordOffset(n) + kAliveByte, 1)) return AliveLock::InUse;
    } catch (const RunError& e) {
        LogLine(b, std::string(e.what()) +
                       "; this node runs without liveness: a node that ends without clearing "
                       "its record stays listed until /CLEAR.");
        return AliveLock::Unavailable;
    }
    // The lock is not released here; only the judging of other nodes stays off.
    if (!seenBySecondOpen(b, recordOffset(n) + kAliveByte)) return AliveLock::Unshared;
    b.files.LivenessOn = true;
    return AliveLock::Held;
}

bool NodeAlive(Board& b, int n) {
    if (!usable(b, n)) return true;  // without liveness nothing is taken for dead
    // A lock held by this node itself does not count, so the answer is meant for other node
    // numbers.
    return b.files.liveness.LockedElsewhere(recordOffset(n) + kAliveByte, 1);
}

ClearingLock::ClearingLock(Board& b, int n, bool wait) : b_(b), node_(n) {
    SharedFile& f = b.files.liveness;
    if (!f.IsOpen() || !ValidNode(b, n)) return;
    const int64_t at = recordOffset(n) + kClearingByte;
    try {
        if (wait)
            Retry(b, [&] { f.Lock(at, 1); });
        else if (!f.TryLock(at, 1))
            return;
    } catch (const RunError& e) {
        // A file system that refuses locks: there is no liveness to keep in order.
        if (e.code == kErrSharing) throw;
        return;
    }
    held_ = true;
}

ClearingLock::~ClearingLock() {
    if (!held_) return;
    try {
        b_.files.liveness.Unlock(recordOffset(node_) + kClearingByte, 1);
    } catch (...) {
        // Leaving on an error already: the lock goes with the file when the process ends.
    }
}

void ClearingLock::Release() {
    if (!held_) return;
    // Cleared before the unlock, so that the destructor does not try a second time if Unlock
    // throws.
    held_ = false;
    b_.files.liveness.Unlock(recordOffset(node_) + kClearingByte, 1);
}

LeftBehind ReadLeftBehind(Board& b, int n) {
    LeftBehind left;
    if (!usable(b, n)) return left;
    // Read without regard to the busy byte, since a process that died in the middle of a write
    // leaves it set.
    const NodeRecord record = ReadNodeAsIs(b, n);
    if (record.Vacant()) return left;
    left.node = n;
    left.record = record;
    left.live = readLiveness(b, n);
    return left;
}

void NoteVisitState(Board& b, VisitState state) {
    const int n = b.Node;
    if (!usable(b, n)) return;
    const uint8_t byte = static_cast<uint8_t>(state);
    WriteShared(b, b.files.liveness, recordOffset(n) + kStateByte,
                std::span<const uint8_t>(&byte, 1));
}

void SaveBoardBytes(Board& b) {
    const int n = b.Node;
    if (!usable(b, n) || !b.nodeInfo.NodeInfoAvailable) return;
    LivenessRecord r;
    r.SavedBoardStatus = b.nodeInfo.SavedBoardStatus;
    r.SavedPageState = b.nodeInfo.SavedPageState;
    r.SavedBoardActivity = b.nodeInfo.SavedBoardActivity;
    r.BoardSaved = true;
    const LivenessBytes bytes = Encode(r);
    // Encode sets the state to None in its buffer, so only bytes 3 to 6 are written; writing the
    // whole record would erase the state noted by NoteVisitState.
    WriteShared(b, b.files.liveness, recordOffset(n) + kBoardBytes,
                std::span<const uint8_t>(bytes.data() + kBoardBytes, 4));
}

void RestoreLeftBoardBytes(Board& b, const LeftBehind& left) {
    if (left.node == 0 || !left.live.BoardSaved || !b.nodeInfo.NodeInfoAvailable) return;
    if (!BoardMarkedInChat(b, left.node)) return;
    WriteBoardMarks(
        b, left.node,
        {left.live.SavedBoardStatus, left.live.SavedPageState, left.live.SavedBoardActivity});
}

void ClearLeftRoomAndTell(Board& b, const LeftBehind& left) {
    if (left.node == 0) return;
    // The room is cleared even when no announcement follows, for the old process may have ended at
    // any point of its visit.
    ClearRoom(b, left.node);
    // As the trap tells them: a node that had not reached the chat was never announced.
    if (!left.record.InChat() || left.live.State == VisitState::Entered) return;
    // Built from the saved copy, because the node record may already be cleared or belong to the
    // new run.
    const Speaker gone{static_cast<int16_t>(left.node), left.record.Room, left.record.Handle,
                       left.record.Gender};
    SendMessage(b, gone, ControlText(Control::NoCarrier), 0, left.record.Room);
}

int ClearDeadNodes(Board& b) {
    if (!b.files.LivenessOn || !b.files.nodes.IsOpen()) return 0;
    const std::vector<NodeRecord> table = ReadNodeTable(b);
    int cleared = 0;
    for (int n = 1; n <= static_cast<int>(table.size()); ++n) {
        // This node is skipped because its own lock is not one held elsewhere: it would look dead
        // to itself.
        if (n == b.Node || table[static_cast<size_t>(n - 1)].Vacant()) continue;
        // A cheap first look without the clearing lock, which spares living nodes the locking; the
        // binding check is in clearIfDead.
        if (NodeAlive(b, n)) continue;
        if (clearIfDead(b, n)) ++cleared;
    }
    return cleared;
}

}  // namespace mx
