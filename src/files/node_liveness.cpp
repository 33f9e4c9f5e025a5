#include "files/node_liveness.h"

#include <algorithm>
#include <vector>

#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "ground/session.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kAliveByte = 0, kClearingByte = 1, kStateByte = 2, kBoardBytes = 3;
constexpr int64_t kNodeRecordSize = 64;
// NODEINFO.DAT fields (files/node_info.h) and this program's marks in them.
constexpr int kStatus = 12, kPage = 13;
constexpr uint8_t kPageInChat = 3, kActivityInChat = 6;

int64_t recordOffset(int n) { return LivenessOffset(n); }

bool usable(const Session& s, int n) {
    return s.files.LivenessOn && s.files.liveness.IsOpen() && ValidNode(s, n);
}

LivenessRecord readLiveness(Session& s, int n) {
    LivenessBytes b{};
    ReadShared(s, s.files.liveness, recordOffset(n), b);
    return DecodeLiveness(b);
}

// Clears node n's records if its process is gone; false when it is alive after all, free, or
// another node is clearing it.
bool clearIfDead(Session& s, int n) {
    ClearingLock clearing(s, n, false);
    if (!clearing.Held()) return false;
    const LeftBehind left = ReadLeftBehind(s, n);
    if (left.node == 0 || NodeAlive(s, n)) return false;
    ClearNode(s, n);
    RestoreLeftBoardBytes(s, left);
    ClearLeftRoomAndTell(s, left);
    // Nothing of the old visit stays for the next one on this number.
    const LivenessBytes none{};
    WriteShared(s, s.files.liveness, recordOffset(n) + kStateByte,
                std::span<const uint8_t>(none.data() + kStateByte, none.size() - kStateByte));
    clearing.Release();
    LogLine(s, "Node " + Dec(n) + " (" + Trim(left.record.Handle) +
                   ") ended without leaving the chat; its records are cleared.");
    return true;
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
    r.State = b[kStateByte] <= 2 ? static_cast<VisitState>(b[kStateByte]) : VisitState::None;
    r.SavedBoardStatus = b[kBoardBytes];
    r.SavedPageState = b[kBoardBytes + 1];
    r.SavedBoardActivity = b[kBoardBytes + 2];
    r.BoardSaved = b[kBoardBytes + 3] == 1;
    return r;
}

AliveLock HoldAlive(Session& s) {
    const int n = s.drop.NodeNumber;
    s.files.LivenessOn = false;
    if (!s.files.liveness.IsOpen() || !ValidNode(s, n)) return AliveLock::Unavailable;
    try {
        if (!s.files.liveness.TryLock(recordOffset(n) + kAliveByte, 1)) return AliveLock::InUse;
    } catch (const RunError& e) {
        LogLine(s, std::string(e.what()) +
                       "; this node runs without liveness: a node that ends without clearing "
                       "its record stays listed until /CLEAR.");
        return AliveLock::Unavailable;
    }
    s.files.LivenessOn = true;
    return AliveLock::Held;
}

bool NodeAlive(Session& s, int n) {
    if (!usable(s, n)) return true;  // without liveness nothing is taken for dead
    return s.files.liveness.LockedElsewhere(recordOffset(n) + kAliveByte, 1);
}

ClearingLock::ClearingLock(Session& s, int n, bool wait) : s_(s), node_(n) {
    SharedFile& f = s.files.liveness;
    if (!f.IsOpen() || !ValidNode(s, n)) return;
    const int64_t at = recordOffset(n) + kClearingByte;
    try {
        if (wait)
            Retry(s, [&] { f.Lock(at, 1); });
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
        s_.files.liveness.Unlock(recordOffset(node_) + kClearingByte, 1);
    } catch (...) {
        // Leaving on an error already: the lock goes with the file when the process ends.
    }
}

void ClearingLock::Release() {
    if (!held_) return;
    held_ = false;
    s_.files.liveness.Unlock(recordOffset(node_) + kClearingByte, 1);
}

LeftBehind ReadLeftBehind(Session& s, int n) {
    LeftBehind left;
    if (!usable(s, n)) return left;
    // Read as it is: a busy byte its dead writer left must not make this wait.
    NodeBytes b{};
    ReadShared(s, s.files.nodes, (static_cast<int64_t>(n) - 1) * kNodeRecordSize, b);
    if (b[0] == 0 && b[1] == 0) return left;
    left.node = n;
    left.record = DecodeNode(b);
    left.live = readLiveness(s, n);
    return left;
}

void NoteVisitState(Session& s, VisitState state) {
    const int n = s.drop.NodeNumber;
    if (!usable(s, n)) return;
    const uint8_t b = static_cast<uint8_t>(state);
    WriteShared(s, s.files.liveness, recordOffset(n) + kStateByte, std::span<const uint8_t>(&b, 1));
}

void SaveBoardBytes(Session& s) {
    const int n = s.drop.NodeNumber;
    if (!usable(s, n) || !s.nodeInfo.NodeInfoAvailable) return;
    LivenessRecord r;
    r.SavedBoardStatus = s.nodeInfo.SavedBoardStatus;
    r.SavedPageState = s.nodeInfo.SavedPageState;
    r.SavedBoardActivity = s.nodeInfo.SavedBoardActivity;
    r.BoardSaved = true;
    const LivenessBytes b = Encode(r);
    WriteShared(s, s.files.liveness, recordOffset(n) + kBoardBytes,
                std::span<const uint8_t>(b.data() + kBoardBytes, 4));
}

void RestoreLeftBoardBytes(Session& s, const LeftBehind& left) {
    if (left.node == 0 || !left.live.BoardSaved || !s.nodeInfo.NodeInfoAvailable) return;
    std::array<uint8_t, 2> now{};
    ReadNodeInfoBytes(s, left.node, kPage, now);
    if (now[0] != kPageInChat || now[1] != kActivityInChat) return;
    const std::array<uint8_t, 3> saved{left.live.SavedBoardStatus, left.live.SavedPageState,
                                       left.live.SavedBoardActivity};
    WriteNodeInfoBytes(s, left.node, kStatus, saved);
}

void ClearLeftRoomAndTell(Session& s, const LeftBehind& left) {
    if (left.node == 0) return;
    ClearRoom(s, left.node);
    // As the trap tells them: a node that had not reached the chat was never announced.
    if (left.record.Active == 0 || left.live.State == VisitState::Entered) return;
    MessageRecord m;
    m.Text = PadTo(ControlText(Control::NoCarrier), 80);
    m.SenderNode = static_cast<int16_t>(left.node);
    m.SenderRoom = left.record.Room;
    m.SenderHandle = PadTo(Trim(left.record.Handle), 16);
    m.SenderGender = left.record.Gender;
    m.TargetNode = 0;
    m.TargetRoom = left.record.Room;
    AppendMessage(s, m);
}

int ClearDeadNodes(Session& s) {
    if (!s.files.LivenessOn || !s.files.nodes.IsOpen()) return 0;
    const int count = std::min<int>(s.Cfg.MaxNodes, kMaxNodeNumber);
    if (count < 1) return 0;
    std::vector<uint8_t> table(static_cast<size_t>(count) * kNodeRecordSize, 0);
    ReadShared(s, s.files.nodes, 0, table);
    int cleared = 0;
    for (int n = 1; n <= count; ++n) {
        if (n == s.drop.NodeNumber) continue;
        const size_t at = static_cast<size_t>(n - 1) * kNodeRecordSize;
        if (table[at] == 0 && table[at + 1] == 0) continue;  // free, and not left busy
        if (NodeAlive(s, n)) continue;
        if (clearIfDead(s, n)) ++cleared;
    }
    return cleared;
}

}  // namespace mx
