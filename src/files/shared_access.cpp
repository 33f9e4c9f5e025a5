#include "files/shared_access.h"

#include <algorithm>
#include <chrono>
#include <vector>

#include "files/board.h"
#include "files/sharing_retry.h"
#include "platform/clock.h"

namespace mx {
namespace {

// A record caught between its writer's two writes is complete microseconds later: it is read
// again at once a few times before the reader waits a tick between attempts.
constexpr int kImmediateRereads = 3;
// A caller whose node has waited this long for a lock is told that the chat is busy.
constexpr std::chrono::milliseconds kBusyLineAfter{3000};
// A bound on the tick waits, so that a clock that does not move (a test's) cannot hold a
// reader forever; with a running clock the 18 ticks end the wait first.
constexpr int kMaxTickWaits = 2 * static_cast<int>(kTicksPerSecond);

}  // namespace

void ReadBusyRecord(Board& b, const SharedFile& f, int64_t offset, std::span<uint8_t> record) {
    Clock& clock = b.clock();
    const uint32_t first = clock.Ticks();
    for (int attempt = 0, waits = 0;; ++attempt) {
        std::fill(record.begin(), record.end(), 0);
        ReadShared(b, f, offset, record);
        if (record.empty() || record[0] == 0) return;
        if (ElapsedTicks(clock.Ticks(), first) >= static_cast<int32_t>(kTicksPerSecond)) return;
        if (attempt >= kImmediateRereads) {
            if (++waits > kMaxTickWaits) return;
            b.platform.idle(1);
        }
    }
}

LockedRange::LockedRange(Board& b, SharedFile& f, int64_t offset, int64_t length)
    : b_(b), f_(f), offset_(offset), length_(length) {
    if (b.Cfg.FileLocking != 1) return;
    if (!f.TryLock(offset, length)) waitForLock();
    held_ = true;
}

void LockedRange::waitForLock() {
    // The caller sees what it typed before the node may sit here for seconds.
    b_.platform.flushOutput();
    std::chrono::milliseconds waited{0};
    bool told = false;
    Retry(b_, [&] {
        if (!told && waited >= kBusyLineAfter && b_.BusyLine && !b_.retry.TrapSteps) {
            told = true;
            b_.BusyLine();
        }
        // An attempt that fails has waited its whole lockWait.
        waited += f_.lockWait;
        f_.Lock(offset_, length_);
    });
}

LockedRange::~LockedRange() {
    if (!held_) return;
    try {
        f_.Unlock(offset_, length_);
    } catch (...) {
        // Leaving on an error already: the lock goes with the file when the process ends.
    }
}

void LockedRange::Release() {
    if (!held_) return;
    held_ = false;
    Retry(b_, [&] { f_.Unlock(offset_, length_); });
}

void WriteBusyRecord(Board& b, SharedFile& f, int64_t offset, std::span<const uint8_t> record) {
    std::vector<uint8_t> bytes(record.begin(), record.end());
    bytes[0] = 0;  // the complete record releases the busy mark
    LockedRange lock(b, f, offset, static_cast<int64_t>(bytes.size()));
    const uint8_t busy = 1;
    WriteShared(b, f, offset, std::span<const uint8_t>(&busy, 1));
    WriteShared(b, f, offset, bytes);
    lock.Release();
}

}  // namespace mx
