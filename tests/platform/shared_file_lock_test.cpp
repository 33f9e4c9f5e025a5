#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <thread>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

using namespace std::chrono_literals;

int lockError(SharedFile& f, int64_t offset, int64_t length) {
    try {
        f.Lock(offset, length);
        f.Unlock(offset, length);
        return 0;
    } catch (const RunError& e) {
        return e.code;
    }
}

struct TwoOpens {
    TwoOpens() {
        dir.write("RING", std::string(1024, '\0'));
        holder.Open(dir.file("RING"), OpenMode::ReadWrite);
        waiter.Open(dir.file("RING"), OpenMode::ReadWrite);
    }
    test::TempDir dir;
    SharedFile holder, waiter;  // two opens: their locks conflict, in one process as in two
};

// A lock another node lets go of within the limit is waited for, not failed at once.
TEST(SharedFileLock, HolderThatLetsGoIsWaitedFor) {
    TwoOpens f;
    f.holder.Lock(0, 128);
    std::thread release([&] {
        std::this_thread::sleep_for(200ms);
        f.holder.Unlock(0, 128);
    });
    f.waiter.lockWait = 30s;
    EXPECT_NO_THROW(f.waiter.Lock(0, 128));
    release.join();
    f.holder.lockWait = 1ms;
    EXPECT_EQ(kErrSharing, lockError(f.holder, 0, 1));  // the waiter holds it now
    f.waiter.Unlock(0, 128);
    EXPECT_EQ(0, lockError(f.holder, 0, 1));
}

// A lock held past the limit is a sharing violation, however short the limit: the wait never
// hangs, and the signal used for it is handed back as it was.
TEST(SharedFileLock, HeldPastTheLimitIsASharingViolation) {
    TwoOpens f;
    f.holder.Lock(0, 0);  // the whole file
    struct sigaction before {};
    sigaction(SIGALRM, nullptr, &before);
    for (auto wait : {0ms, 1ms, 2ms, 30ms}) {
        f.waiter.lockWait = wait;
        for (int i = 0; i < (wait < 5ms ? 200 : 3); ++i)
            ASSERT_EQ(kErrSharing, lockError(f.waiter, 500, 1));
    }
    struct sigaction after {};
    sigaction(SIGALRM, nullptr, &after);
    EXPECT_EQ(before.sa_handler, after.sa_handler);
}

TEST(SharedFileLock, RangesThatDoNotOverlapAreIndependent) {
    TwoOpens f;
    f.holder.Lock(0, 128);
    f.waiter.lockWait = 1ms;
    EXPECT_EQ(0, lockError(f.waiter, 128, 1));
    EXPECT_EQ(kErrSharing, lockError(f.waiter, 127, 1));
    EXPECT_EQ(kErrSharing, lockError(f.waiter, 0, 0));
    f.holder.Lock(0, 128);  // one open never conflicts with itself
    f.holder.Unlock(0, 128);
    EXPECT_EQ(0, lockError(f.waiter, 0, 0));
}

// One attempt without a wait, and a look that takes nothing: what the liveness of nodes is
// built on.
TEST(SharedFileLock, TryAndLookWithoutWaiting) {
    TwoOpens f;
    EXPECT_FALSE(f.waiter.LockedElsewhere(5, 1));
    ASSERT_TRUE(f.holder.TryLock(5, 1));
    EXPECT_FALSE(f.holder.LockedElsewhere(5, 1));  // its own lock is no other's
    EXPECT_TRUE(f.waiter.LockedElsewhere(5, 1));
    EXPECT_TRUE(f.waiter.LockedElsewhere(0, 0));
    EXPECT_FALSE(f.waiter.LockedElsewhere(6, 1));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(f.waiter.TryLock(5, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
    EXPECT_TRUE(f.waiter.TryLock(6, 1));
    // The lock goes with the open: closed (as by the end of its process), the byte is free.
    f.holder.Close();
    EXPECT_FALSE(f.waiter.LockedElsewhere(5, 1));
}

}  // namespace
}  // namespace mx
