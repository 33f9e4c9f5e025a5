#include "files/rooms_users.h"

#include "files/codec.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/session.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 64;

int64_t recordOffset(int64_t n) { return (n - 1) * kRecordSize; }

RoomRecord emptyRoom() {
    RoomRecord r;
    r.Title = std::string(28, ' ');
    return r;
}

bool validRoom(const Session& s, int n) { return n >= 1 && n <= s.Cfg.MaxNodes; }

}  // namespace

RoomBytes Encode(const RoomRecord& r) {
    RoomBytes b{};
    b[0] = r.Busy;
    b[1] = r.Active;
    putFixed(b, 2, 28, r.Title);
    putI16(b, 30, r.RoomFlags);
    putFixed(b, 32, 32, r.Invited, 0);
    return b;
}

RoomRecord DecodeRoom(const RoomBytes& b) {
    RoomRecord r;
    r.Busy = b[0];
    r.Active = b[1];
    r.Title = getText(b, 2, 28);
    r.RoomFlags = getI16(b, 30);
    r.Invited = getFixed(b, 32, 32);
    return r;
}

UserBytes Encode(const UserRecord& r) {
    UserBytes b{};
    putFixed(b, 0, 25, r.RealName);
    putFixed(b, 25, 16, r.Handle);
    b[41] = static_cast<uint8_t>(r.ActionsOn);
    putFixed(b, 42, 10, r.LastDate);
    b[52] = static_cast<uint8_t>(r.Gender);
    putFixed(b, 53, 11, r.Spare);
    return b;
}

UserRecord DecodeUser(const UserBytes& b) {
    UserRecord r;
    r.RealName = getText(b, 0, 25);
    r.Handle = getText(b, 25, 16);
    r.ActionsOn = static_cast<char>(b[41]);
    r.LastDate = getText(b, 42, 10);
    r.Gender = static_cast<char>(b[52]);
    r.Spare = getFixed(b, 53, 11);
    return r;
}

void ReadRoom(Session& s, int n, RoomRecord& rec) {
    // Room 0 (MAIN) has no record, and a number outside the file names no room: both read
    // as a room that does not exist.
    if (!validRoom(s, n)) {
        rec = DecodeRoom(RoomBytes{});
        return;
    }
    RoomBytes b{};
    const int64_t p = recordOffset(n);
    ReadBusyRecord(s, s.files.rooms, p, b);
    rec = DecodeRoom(b);
}

void WriteRoom(Session& s, int n, const RoomRecord& rec) {
    if (!validRoom(s, n)) return;
    WriteBusyRecord(s, s.files.rooms, recordOffset(n), Encode(rec));
}

void ClearRoom(Session& s, int n) { WriteRoom(s, n, emptyRoom()); }

void InitRoomFile(Session& s) {
    SharedFile& f = s.files.rooms;
    LockedRange lock(s, f, 0, 0);
    // Only the first of two nodes that found the file empty fills it (see InitNodeTable).
    if (SharedLength(s, f) == 0) {
        const RoomBytes empty = Encode(emptyRoom());
        for (int n = 1; n <= s.Cfg.MaxNodes; ++n) WriteShared(s, f, recordOffset(n), empty);
    }
    lock.Release();
}

void ReadUser(Session& s, int32_t k, UserRecord& rec) {
    UserBytes b{};
    if (k >= 1) ReadShared(s, s.files.users, recordOffset(k), b);
    rec = DecodeUser(b);
}

void WriteUser(Session& s, int32_t k, const UserRecord& rec) {
    // -1 is "not registered": there is no record to rewrite.
    if (k < 1) return;
    const int64_t p = recordOffset(k);
    LockedRange lock(s, s.files.users, p, kRecordSize);
    WriteShared(s, s.files.users, p, Encode(rec));
    lock.Release();
}

void AppendUser(Session& s, const UserRecord& rec) {
    SharedFile& f = s.files.users;
    LockedRange lock(s, f, 0, 0);
    // Right after the current end, partial tail included, so a record is never overwritten.
    WriteShared(s, f, SharedLength(s, f), Encode(rec));
    lock.Release();
}

int32_t FindUser(Session& s, std::string_view realName, std::string_view handle) {
    const std::string r = TrimUpper(realName), h = TrimUpper(handle);
    if (r.empty() && h.empty()) return -1;
    const int64_t count = SharedLength(s, s.files.users) / kRecordSize;
    UserRecord rec;
    for (int64_t k = 1; k <= count && k <= INT32_MAX; ++k) {
        ReadUser(s, static_cast<int32_t>(k), rec);
        if ((!r.empty() && r == TrimUpper(rec.RealName)) ||
            (!h.empty() && h == TrimUpper(rec.Handle)))
            return static_cast<int32_t>(k);
    }
    return -1;
}

}  // namespace mx
