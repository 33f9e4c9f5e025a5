/*
 * Stores each node's visit details in a 64-byte busy record of a shared file and reads them back,
 * with SameAs to tell whether two states differ enough to matter. Reads start from a zeroed
 * buffer, so a closed file or an invalid node number decodes as a node not in the chat.
 * OpenNodeStatus must come before a write, which is otherwise skipped.
 */
#include "files/node_status.h"

#include "files/board.h"
#include "files/codec.h"
#include "files/config.h"
#include "files/node_table.h"
#include "files/shared_access.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 64;

int64_t recordOffset(int n) { return (static_cast<int64_t>(n) - 1) * kRecordSize; }

// The larger value goes first because unsigned subtraction would wrap: 5 and 7 give 2 in either
// order.
uint32_t distance(uint32_t a, uint32_t b) { return a > b ? a - b : b - a; }

}  // namespace

bool NodeStatus::SameAs(const NodeStatus& o) const {
    // Updated is left out, so a new time stamp alone is no change. End times of 1000 and 1001
    // count as the same, 1000 and 1002 do not; key times may differ by less than kIdleStepSeconds.
    return InChat == o.InChat && EnteredAt == o.EnteredAt && Connection == o.Connection &&
           Utf8 == o.Utf8 && RealName == o.RealName && distance(TimeEndsAt, o.TimeEndsAt) <= 1 &&
           distance(LastKeyAt, o.LastKeyAt) < kIdleStepSeconds;
}

NodeStatusBytes Encode(const NodeStatus& r) {
    NodeStatusBytes b{};
    b[1] = r.InChat ? 1 : 0;
    putU32(b, 2, r.EnteredAt);
    putU32(b, 6, r.LastKeyAt);
    putU32(b, 10, r.TimeEndsAt);
    putU32(b, 14, r.Updated);
    b[18] = static_cast<uint8_t>(r.Connection);
    b[19] = r.Utf8 ? 1 : 0;
    putFixed(b, 20, 25, r.RealName);
    return b;
}

NodeStatus DecodeNodeStatus(const NodeStatusBytes& b) {
    NodeStatus r;
    r.InChat = b[1] == 1;
    r.EnteredAt = getU32(b, 2);
    r.LastKeyAt = getU32(b, 6);
    r.TimeEndsAt = getU32(b, 10);
    r.Updated = getU32(b, 14);
    // A byte above the highest accepted value becomes Unknown instead of being cast to a value the
    // enum does not name.
    r.Connection = b[18] <= static_cast<uint8_t>(StatusConnection::Serial)
                       ? static_cast<StatusConnection>(b[18])
                       : StatusConnection::Unknown;
    r.Utf8 = b[19] == 1;
    r.RealName = getText(b, 20, 25);
    return r;
}

void OpenNodeStatus(Board& b) {
    if (b.files.nodeStatus.IsOpen()) return;
    const std::string path = DirPrefix(b.Cfg.RamPath) + "MURMURIX.NST";
    Retry(b, [&] { b.files.nodeStatus.Open(path, OpenMode::ReadWriteCreate); });
}

NodeStatus ReadNodeStatus(Board& b, int n) {
    NodeStatusBytes bytes{};
    if (b.files.nodeStatus.IsOpen() && ValidNode(b, n))
        ReadBusyRecord(b, b.files.nodeStatus, recordOffset(n), bytes);
    return DecodeNodeStatus(bytes);
}

void WriteNodeStatus(Board& b, int n, const NodeStatus& status) {
    if (!b.files.nodeStatus.IsOpen() || !ValidNode(b, n)) return;
    WriteBusyRecord(b, b.files.nodeStatus, recordOffset(n), Encode(status));
}

}  // namespace mx
