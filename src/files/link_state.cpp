/*
 * Converts a link's state to and from a fixed 256-byte record, and moves those records to and from
 * a file shared by the nodes. OpenLinkStates has to come first: until the file is open, writes are
 * dropped and reads give an empty state.
 */
#include "files/link_state.h"

#include "files/board.h"
#include "files/codec.h"
#include "files/config.h"
#include "files/node_table.h"
#include "files/shared_access.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 256;

// Nodes count from 1: node 1 is at offset 0, node 3 at 512.
int64_t recordOffset(int n) { return (static_cast<int64_t>(n) - 1) * kRecordSize; }

}  // namespace

LinkStateBytes Encode(const LinkState& r) {
    // Byte 0, the busy mark, stays zero here.
    LinkStateBytes b{};
    b[1] = static_cast<uint8_t>(r.Phase);
    putU32(b, 2, r.Since);
    putFixed(b, 6, 32, r.Nick);
    putFixed(b, 38, 64, r.Server);
    putFixed(b, 102, 32, r.Channel);
    putU32(b, 134, r.Queued);
    putFixed(b, 138, 80, r.LastError);
    putU32(b, 218, r.Updated);
    return b;
}

LinkState DecodeLinkState(const LinkStateBytes& b) {
    LinkState r;
    // A byte above 3, say 7, names no phase and reads as None.
    r.Phase = b[1] <= static_cast<uint8_t>(LinkPhase::Down) ? static_cast<LinkPhase>(b[1])
                                                            : LinkPhase::None;
    r.Since = getU32(b, 2);
    r.Nick = getText(b, 6, 32);
    r.Server = getText(b, 38, 64);
    r.Channel = getText(b, 102, 32);
    r.Queued = getU32(b, 134);
    r.LastError = getText(b, 138, 80);
    r.Updated = getU32(b, 218);
    return r;
}

void OpenLinkStates(Board& b) {
    if (b.files.linkStates.IsOpen()) return;
    const std::string path = DirPrefix(b.Cfg.RamPath) + "MURMURIX.LNK";
    Retry(b, [&] { b.files.linkStates.Open(path, OpenMode::ReadWriteCreate); });
}

LinkState ReadLinkState(Board& b, int n) {
    // Zeroed so that a closed file or an invalid node decodes to phase None.
    LinkStateBytes bytes{};
    if (b.files.linkStates.IsOpen() && ValidNode(b, n))
        ReadBusyRecord(b, b.files.linkStates, recordOffset(n), bytes);
    return DecodeLinkState(bytes);
}

void WriteLinkState(Board& b, int n, const LinkState& state) {
    // The node check also keeps the offset from going negative: node 0 would give -256.
    if (!b.files.linkStates.IsOpen() || !ValidNode(b, n)) return;
    WriteBusyRecord(b, b.files.linkStates, recordOffset(n), Encode(state));
}

}  // namespace mx
