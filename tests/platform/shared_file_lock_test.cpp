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

}  // namespace
}  // namespace mx
