/*
 * Converts node records to and from 64-byte images and reads, writes and searches them in the
 * shared node file. Access by number passes ValidNode first, so a number outside the table reads
 * as zeros and writes nothing. Writes go through WriteBusyRecord, and the searches read one record
 * at a time through ReadNode, so a busy record can hold up a search. ReadNodeAsIs and
 * ReadNodeTable take the bytes as they find them and don't wait.
 */
#include "files/node_table.h"

#include <algorithm>

#include "files/board.h"
#include "files/codec.h"
#include "files/shared_access.h"
#include "files/text_codes.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 64;

// Widened before the multiplication. Node 3 starts at (3-1)*64 = 128; node 0 would give -64, so
// callers check the number first.
int64_t recordOffset(int n) { return (static_cast<int64_t>(n) - 1) * kRecordSize; }

// The text fields of a cleared record are spaces, while a never-written record is all zero bytes;
// code that reads a record must cope with both.
NodeRecord emptyNode() {
    NodeRecord r;
    r.RealName = std::string(25, ' ');
    r.Handle = std::string(16, ' ');
    r.Gender = ' ';
    r.Spare = std::string(17, ' ');
    return r;
}

}  // namespace

NodeBytes Encode(const NodeRecord& r) {
    NodeBytes b{};
    b[0] = r.Busy;
    b[1] = r.Active;
    b[2] = r.Configuring;
    putFixed(b, 3, 25, r.RealName);
    putFixed(b, 28, 16, r.Handle);
    b[44] = static_cast<uint8_t>(r.Gender);
    putI16(b, 45, r.Room);
    putFixed(b, 47, 17, r.Spare);
    return b;
}

NodeRecord DecodeNode(const NodeBytes& b) {
    NodeRecord r;
    r.Busy = b[0];
    r.Active = b[1];
    r.Configuring = b[2];
    r.RealName = getText(b, 3, 25);
    r.Handle = getText(b, 28, 16);
    r.Gender = static_cast<char>(b[44]);
    r.Room = getI16(b, 45);
    r.Spare = getFixed(b, 47, 17);
    return r;
}

bool ValidNode(const Board& b, int n) {
    return n >= 1 && n <= b.Cfg.MaxNodes && n <= kMaxNodeNumber;
}

NodeRecord ReadNode(Board& b, int n) {
    NodeBytes bytes{};
    if (ValidNode(b, n)) ReadBusyRecord(b, b.files.nodes, recordOffset(n), bytes);
    return DecodeNode(bytes);
}

NodeRecord ReadNodeAsIs(Board& b, int n) {
    NodeBytes bytes{};
    if (ValidNode(b, n)) ReadShared(b, b.files.nodes, recordOffset(n), bytes);
    return DecodeNode(bytes);
}

std::vector<NodeRecord> ReadNodeTable(Board& b) {
    // Same upper bound as ValidNode: a MaxNodes of 300 yields 255 records, a 16320-byte read.
    const int count = std::min<int>(b.Cfg.MaxNodes, kMaxNodeNumber);
    if (count < 1) return {};
    // Zero-filled because a short file fills only the front; records past its end then decode like
    // never-written ones.
    std::vector<uint8_t> table(static_cast<size_t>(count) * kRecordSize, 0);
    ReadShared(b, b.files.nodes, 0, table);
    std::vector<NodeRecord> records;
    records.reserve(static_cast<size_t>(count));
    for (int n = 1; n <= count; ++n) {
        NodeBytes bytes{};
        std::copy_n(table.begin() + recordOffset(n), kRecordSize, bytes.begin());
        records.push_back(DecodeNode(bytes));
    }
    return records;
}

void WriteNode(Board& b, int n, const NodeRecord& rec) {
    if (!ValidNode(b, n)) return;
    // The Busy value in rec has no effect: WriteBusyRecord replaces byte 0 with its own mark and
    // then with 0.
    WriteBusyRecord(b, b.files.nodes, recordOffset(n), Encode(rec));
}

void ClearNode(Board& b, int n) { WriteNode(b, n, emptyNode()); }

std::string NodeGender(Board& b, int n) {
    const NodeRecord r = ReadNode(b, n);
    // A never-written record holds a zero byte; it reads as the blank of a cleared one.
    return std::string(1, r.Gender == '\0' ? ' ' : r.Gender);
}

std::string NodeHandle(Board& b, int n) { return ShownName(ReadNode(b, n).Handle); }

int16_t FindNode(Board& b, std::string_view realName, std::string_view handle) {
    const std::string r = TrimUpper(realName), h = TrimUpper(handle);
    if (r.empty() && h.empty()) return -1;
    for (int n = 1; n <= b.Cfg.MaxNodes; ++n) {
        const NodeRecord rec = ReadNode(b, n);
        // Either name is enough, and the lowest matching node wins. A blank name is skipped, or it
        // would match every cleared record.
        if ((!r.empty() && r == TrimUpper(rec.RealName)) ||
            (!h.empty() && h == TrimUpper(rec.Handle)))
            return static_cast<int16_t>(n);
    }
    return -1;
}

// Matches text as a prefix of the handles, ignoring case: -1 for none, -2 when ambiguous.
int16_t FindNodeByHandle(Board& b, std::string_view text) {
    const std::string t = TrimUpper(text);
    if (t.empty()) return -1;
    int16_t result = -1;
    int matches = 0;
    for (int n = 1; n <= b.Cfg.MaxNodes; ++n) {
        const std::string h = TrimUpper(ReadNode(b, n).Handle);
        if (h.size() >= t.size() && h.compare(0, t.size(), t) == 0) {
            ++matches;
            result = static_cast<int16_t>(n);
            // Tested before the ambiguity check so a full handle beats an earlier longer one: with
            // ANNA on node 2 and ANN on node 5, "ann" returns 5.
            if (h == t) return result;
        }
        if (matches > 1) return -2;
    }
    return result;
}

bool IsLinkNode(const NodeRecord& r) {
    // The mark alone is not enough; the record must also be in the chat.
    return r.InChat() && r.Spare.substr(0, kLinkNodeMark.size()) == kLinkNodeMark;
}

int16_t FindLinkNode(Board& b) {
    for (int n = 1; n <= b.Cfg.MaxNodes; ++n)
        if (IsLinkNode(ReadNode(b, n))) return static_cast<int16_t>(n);
    return -1;
}

void InitNodeTable(Board& b) {
    SharedFile& f = b.files.nodes;
    LockedRange lock(b, f, 0, 0);
    // Two nodes that found the table empty take the lock in turn; the second finds it
    // filled and leaves it alone, so an entry the first has made meanwhile survives.
    if (SharedLength(b, f) == 0) {
        const NodeBytes zero{};
        // Written directly because the whole file is already locked; WriteNode would ask for a
        // second lock inside this one.
        for (int n = 1; n <= b.Cfg.MaxNodes; ++n) WriteShared(b, f, recordOffset(n), zero);
    }
    lock.Release();
}

}  // namespace mx
