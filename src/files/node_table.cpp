#include "files/node_table.h"

#include "files/codec.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/session.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 64;

int64_t recordOffset(int n) { return (static_cast<int64_t>(n) - 1) * kRecordSize; }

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

bool ValidNode(const Session& s, int n) {
    return n >= 1 && n <= s.Cfg.MaxNodes && n <= kMaxNodeNumber;
}

void ReadNode(Session& s, int n, NodeRecord& rec) {
    // A number outside the table names no node: it reads as a free record.
    if (!ValidNode(s, n)) {
        rec = DecodeNode(NodeBytes{});
        return;
    }
    NodeBytes b{};
    const int64_t p = recordOffset(n);
    ReadBusyRecord(s, s.files.nodes, p, b);
    rec = DecodeNode(b);
}

void WriteNode(Session& s, int n, const NodeRecord& rec) {
    if (!ValidNode(s, n)) return;
    WriteBusyRecord(s, s.files.nodes, recordOffset(n), Encode(rec));
}

void ClearNode(Session& s, int n) { WriteNode(s, n, emptyNode()); }

std::string NodeGender(Session& s, int n) {
    NodeRecord r;
    ReadNode(s, n, r);
    // A never-written record holds a zero byte; it reads as the blank of a cleared one.
    return std::string(1, r.Gender == '\0' ? ' ' : r.Gender);
}

std::string NodeHandle(Session& s, int n) {
    NodeRecord r;
    ReadNode(s, n, r);
    return Trim(r.Handle);
}

int16_t FindNode(Session& s, std::string_view realName, std::string_view handle) {
    const std::string r = TrimUpper(realName), h = TrimUpper(handle);
    if (r.empty() && h.empty()) return -1;
    NodeRecord rec;
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadNode(s, n, rec);
        if ((!r.empty() && r == TrimUpper(rec.RealName)) ||
            (!h.empty() && h == TrimUpper(rec.Handle)))
            return static_cast<int16_t>(n);
    }
    return -1;
}

int16_t FindNodeByHandle(Session& s, std::string_view text) {
    const std::string t = TrimUpper(text);
    if (t.empty()) return -1;
    int16_t result = -1;
    int matches = 0;
    NodeRecord rec;
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadNode(s, n, rec);
        const std::string h = TrimUpper(rec.Handle);
        if (h.size() >= t.size() && h.compare(0, t.size(), t) == 0) {
            ++matches;
            result = static_cast<int16_t>(n);
            if (h == t) return result;
        }
        if (matches > 1) return -2;
    }
    return result;
}

bool IsLinkNode(const NodeRecord& r) {
    return r.Active == 1 && r.Spare.substr(0, kLinkNodeMark.size()) == kLinkNodeMark;
}

int16_t FindLinkNode(Session& s) {
    NodeRecord rec;
    for (int n = 1; n <= s.Cfg.MaxNodes; ++n) {
        ReadNode(s, n, rec);
        if (IsLinkNode(rec)) return static_cast<int16_t>(n);
    }
    return -1;
}

void InitNodeTable(Session& s) {
    SharedFile& f = s.files.nodes;
    LockedRange lock(s, f, 0, 0);
    // Two nodes that found the table empty take the lock in turn; the second finds it
    // filled and leaves it alone, so an entry the first has made meanwhile survives.
    if (SharedLength(s, f) == 0) {
        const NodeBytes zero{};
        for (int n = 1; n <= s.Cfg.MaxNodes; ++n) WriteShared(s, f, recordOffset(n), zero);
    }
    lock.Release();
}

}  // namespace mx
