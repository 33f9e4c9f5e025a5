/*
 * Keeps two files of 64-byte records, rooms and users, which follow different protocols. The room
 * file has one record for each node and a busy byte, so rooms go through ReadBusyRecord and
 * WriteBusyRecord. User records have no busy byte and their file grows by appending, so they are
 * read plainly and written under a lock.
 */
#include "files/rooms_users.h"

#include "files/board.h"
#include "files/codec.h"
#include "files/shared_access.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int64_t kRecordSize = 64;

// Takes 64 bits because user numbers can go up to INT32_MAX, whose offset no longer fits in 32
// bits.
int64_t recordOffset(int64_t n) { return (n - 1) * kRecordSize; }

RoomRecord emptyRoom() {
    RoomRecord r;
    r.Title = std::string(28, ' ');
    return r;
}

// Room 0 fails here, so MAIN is neither read from the file nor written to it.
bool validRoom(const Board& b, int n) { return n >= 1 && n <= b.Cfg.MaxNodes; }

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

RoomRecord ReadRoom(Board& b, int n) {
    RoomBytes bytes{};
    if (validRoom(b, n)) ReadBusyRecord(b, b.files.rooms, recordOffset(n), bytes);
    return DecodeRoom(bytes);
}

void WriteRoom(Board& b, int n, const RoomRecord& rec) {
    if (!validRoom(b, n)) return;
    WriteBusyRecord(b, b.files.rooms, recordOffset(n), Encode(rec));
}

// The record stays in place and is overwritten with a blank title and default fields; the file
// does not shrink.
void ClearRoom(Board& b, int n) { WriteRoom(b, n, emptyRoom()); }

void InitRoomFile(Board& b) {
    SharedFile& f = b.files.rooms;
    LockedRange lock(b, f, 0, 0);
    // Only the first of two nodes that found the file empty fills it (see InitNodeTable).
    if (SharedLength(b, f) == 0) {
        // New rooms start with blank titles, unlike the zero bytes of a new node table. They are
        // written directly because the whole file is already locked.
        const RoomBytes empty = Encode(emptyRoom());
        for (int n = 1; n <= b.Cfg.MaxNodes; ++n) WriteShared(b, f, recordOffset(n), empty);
    }
    lock.Release();
}

UserRecord ReadUser(Board& b, int32_t k) {
    UserBytes bytes{};
    // A number past the end of the file reads nothing and leaves the zeros, so it decodes like a
    // number below 1.
    if (k >= 1) ReadShared(b, b.files.users, recordOffset(k), bytes);
    return DecodeUser(bytes);
}

void WriteUser(Board& b, int32_t k, const UserRecord& rec) {
    // -1 is "not registered": there is no record to rewrite.
    if (k < 1) return;
    const int64_t p = recordOffset(k);
    // Without a busy byte, this lock is all that keeps two writers of one record apart, and only
    // when file locking is on.
    LockedRange lock(b, b.files.users, p, kRecordSize);
    WriteShared(b, b.files.users, p, Encode(rec));
    lock.Release();
}

void AppendUser(Board& b, const UserRecord& rec) {
    SharedFile& f = b.files.users;
    // Covers the whole file so that measuring the end and writing there are one step; otherwise
    // two nodes could append at the same offset.
    LockedRange lock(b, f, 0, 0);
    // Right after the current end, partial tail included, so a record is never overwritten.
    WriteShared(b, f, SharedLength(b, f), Encode(rec));
    // Unlocks through the retry and reports a failure, whereas the destructor would swallow it.
    lock.Release();
}

int32_t FindUser(Board& b, std::string_view realName, std::string_view handle) {
    const std::string r = TrimUpper(realName), h = TrimUpper(handle);
    if (r.empty() && h.empty()) return -1;
    // The division leaves out a partial tail: 200 bytes give 3 records. The count is taken once,
    // so a user appended during the search is not seen.
    const int64_t count = SharedLength(b, b.files.users) / kRecordSize;
    for (int64_t k = 1; k <= count && k <= INT32_MAX; ++k) {
        const UserRecord rec = ReadUser(b, static_cast<int32_t>(k));
        // Either name is enough and the earliest record wins; a blank name is skipped so that it
        // cannot match a blank field.
        if ((!r.empty() && r == TrimUpper(rec.RealName)) ||
            (!h.empty() && h == TrimUpper(rec.Handle)))
            return static_cast<int32_t>(k);
    }
    return -1;
}

}  // namespace mx
