#pragma once
// Reads, writes and byte-range locks on the shared files, each one operation the error trap
// retries on a sharing violation.  Every record module reaches its file through these.
#include <cstdint>
#include <span>

#include "files/sharing_retry.h"
#include "platform/dos_files.h"

namespace mx {

struct Board;

/// Reads up to buffer.size() bytes at a 0-based offset; the count read (short at the end).
inline size_t ReadShared(Board& b, const SharedFile& f, int64_t offset, std::span<uint8_t> buffer) {
    return Retry(b, [&] { return f.ReadAt(offset, buffer); });
}
inline void WriteShared(Board& b, SharedFile& f, int64_t offset, std::span<const uint8_t> bytes) {
    Retry(b, [&] { f.WriteAt(offset, bytes); });
}
inline int64_t SharedLength(Board& b, const SharedFile& f) {
    return Retry(b, [&] { return f.Length(); });
}

/// Reads a record that starts with a busy byte (node table, room file): read again while the
/// byte is not 0 for up to 18 ticks from the first attempt, and take the last read either way.
/// Readers never lock.
void ReadBusyRecord(Board& b, const SharedFile& f, int64_t offset, std::span<uint8_t> record);

/// Writes a record that starts with a busy byte: locks it (when Cfg.FileLocking is 1), marks
/// it busy, then writes it whole with its busy byte 0, so the write that completes the record
/// also releases it.
void WriteBusyRecord(Board& b, SharedFile& f, int64_t offset, std::span<const uint8_t> record);

/// Bytes [offset, offset+length) of a shared file locked for the scope when Cfg.FileLocking
/// is 1 (length 0: the whole file).  Release() unlocks at the point the record protocol says;
/// an error that leaves the scope early unlocks on the way out, so a failed write never keeps
/// other nodes waiting.
///
/// A lock another node holds is waited for: first what the caller typed goes out (its echo),
/// then each attempt waits SharedFile::lockWait (0.3 s) and the trap's retry counts it; after
/// 3 seconds the caller sees one line saying the chat is busy (Board::BusyLine), and
/// the trap's burst of 50 ends the visit with error 70 after about 15 seconds.
class LockedRange {
public:
    LockedRange(Board& b, SharedFile& f, int64_t offset, int64_t length);
    ~LockedRange();
    LockedRange(const LockedRange&) = delete;
    LockedRange& operator=(const LockedRange&) = delete;
    void Release();

private:
    void waitForLock();

    Board& b_;
    SharedFile& f_;
    int64_t offset_, length_;
    bool held_ = false;
};

}  // namespace mx
