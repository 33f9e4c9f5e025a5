// The link's limits and queues, on a clock the test steps.
#include "link/rate_limits.h"

#include <gtest/gtest.h>

#include "link/outbox.h"
#include "link/reconnect_delay.h"

namespace mx {
namespace {

TEST(TokenBucket, BurstThenOneAnInterval) {
    TokenBucket bucket(3, 1000);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.Take(0)) << i;
    EXPECT_FALSE(bucket.Take(0));
    EXPECT_EQ(1000, bucket.WaitMs(0));
    EXPECT_EQ(1, bucket.WaitMs(999));
    EXPECT_TRUE(bucket.Take(1000));
    EXPECT_FALSE(bucket.Take(1500));
    EXPECT_EQ(500, bucket.WaitMs(1500));  // the half interval already passed counts
    EXPECT_TRUE(bucket.Take(2000));
    // A long pause fills it up to the burst, no further.
    EXPECT_TRUE(bucket.Full(100000));
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(bucket.Take(100000)) << i;
    EXPECT_FALSE(bucket.Take(100000));
}

TEST(TokenBucket, SendingStaysUnderTheServersLimit) {
    // Over a minute the link sends at most the burst and one line a second.
    TokenBucket pacer(kSendBurst, kSendIntervalMs);
    int sent = 0;
    for (int64_t ms = 0; ms < 60000; ms += 10)
        while (pacer.Take(ms)) ++sent;
    EXPECT_LE(sent, kSendBurst + 60);
    EXPECT_GE(sent, kSendBurst + 59);
}

TEST(FloodLimiter, ANoticeOncePerFloodAndSendersApart) {
    FloodLimiter limiter(3, 1000);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FloodVerdict::Pass, limiter.Check("carol", 0));
    EXPECT_EQ(FloodVerdict::Notice, limiter.Check("carol", 10));
    for (int i = 0; i < 20; ++i) EXPECT_EQ(FloodVerdict::Drop, limiter.Check("CAROL", 20));
    // Another sender is not held back by carol's flood.
    EXPECT_EQ(FloodVerdict::Pass, limiter.Check("dave", 20));
    // Within the flood a line a second still passes, and no second notice comes.
    EXPECT_EQ(FloodVerdict::Pass, limiter.Check("carol", 1000));
    EXPECT_EQ(FloodVerdict::Drop, limiter.Check("carol", 1001));
    EXPECT_EQ(FloodVerdict::Pass, limiter.Check("carol", 2000));
    EXPECT_EQ(FloodVerdict::Drop, limiter.Check("carol", 2001));
    // Quiet until the bucket is full again: the flood is over, the next one has its notice.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(FloodVerdict::Pass, limiter.Check("carol", 5001));
    EXPECT_EQ(FloodVerdict::Notice, limiter.Check("carol", 5002));
}

TEST(Outbox, KeepsUpToItsBoundAndCountsTheRestOnce) {
    Outbox box(3);
    for (int i = 0; i < 5; ++i) box.Push("line " + std::to_string(i));
    EXPECT_EQ(3u, box.Size());
    EXPECT_EQ("line 0", box.Front());
    EXPECT_EQ(2u, box.TakeOverflow());
    EXPECT_EQ(0u, box.TakeOverflow());
    box.Pop();
    EXPECT_EQ("line 1", box.Front());
}

TEST(ReconnectDelay, GrowsToItsLongestAndStartsOver) {
    ReconnectDelay delay;
    EXPECT_EQ(1000, delay.Next());
    EXPECT_EQ(2000, delay.Next());
    EXPECT_EQ(4000, delay.Next());
    for (int i = 0; i < 40; ++i) EXPECT_LE(delay.Next(), kLongestRetryMs);
    EXPECT_EQ(kLongestRetryMs, delay.Next());
    delay.Reset();
    EXPECT_EQ(1000, delay.Next());
}

}  // namespace
}  // namespace mx
