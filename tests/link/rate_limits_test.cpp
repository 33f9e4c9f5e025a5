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
    // Over a minute the link sends at most the burst and one line an interval.
    TokenBucket pacer(kSendBurst, kSendIntervalMs);
    int sent = 0;
    for (int64_t ms = 0; ms < 60000; ms += 10)
        while (pacer.Take(ms)) ++sent;
    const int intervals = static_cast<int>(60000 / kSendIntervalMs);
    EXPECT_LE(sent, kSendBurst + intervals);
    EXPECT_GE(sent, kSendBurst + intervals - 1);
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

TEST(FloodLimiter, ManyNicksAreHeldBackByTheChannelsLimit) {
    FloodLimiter limiter(3, 1000, 10, 100);
    int passed = 0, notices = 0;
    for (int i = 0; i < 1000; ++i) {
        const FloodVerdict v = limiter.Check("nick" + std::to_string(i), i);  // 1000 a second
        passed += v == FloodVerdict::Pass;
        notices += v == FloodVerdict::ChannelNotice;
    }
    // The burst and one every 100 ms; one notice for the whole flood.
    EXPECT_LE(passed, 10 + 10);
    EXPECT_GE(passed, 10 + 9);
    EXPECT_EQ(1, notices);
    // Once the channel has been quiet, lines pass again and a new flood has its notice.
    EXPECT_EQ(FloodVerdict::Pass, limiter.Check("later", 5000));
}

TEST(Outbox, KeepsUpToItsBoundAndCountsTheRestOnce) {
    Outbox box(3);
    for (int i = 0; i < 5; ++i) box.Push("line " + std::to_string(i));
    EXPECT_EQ(3u, box.Size());
    EXPECT_EQ("line 0", box.Front());
    EXPECT_EQ(2u, box.TakeOverflow());
    EXPECT_EQ(0u, box.TakeOverflow());
    box.Sent(1);
    EXPECT_EQ("line 1", box.Front());
    // A written line still counts against the bound until it is confirmed.
    EXPECT_FALSE(box.Push("line 5"));
    box.Confirm(1);
    EXPECT_TRUE(box.Push("line 5"));
}

TEST(Outbox, UnconfirmedLinesGoAgainFirstAfterALostConnection) {
    Outbox box;
    for (int i = 0; i < 4; ++i) box.Push("line " + std::to_string(i));
    box.Sent(1);
    box.Sent(1);
    box.Sent(2);
    box.Confirm(1);  // the PONG after batch 1 came; batch 2's did not
    box.Resend();
    EXPECT_EQ(2u, box.Size());
    EXPECT_EQ("line 2", box.Front());
    box.Sent(3);
    EXPECT_EQ("line 3", box.Front());
}

TEST(Outbox, LinesTooOldAreLeftOutAndCounted) {
    Outbox box;
    box.Push("old", 0);
    box.Push("older too", 10);
    box.Push("fresh", kOutboxLineMaxAgeMs + 5);
    box.DropOlderThan(11);  // what came before 11 ms
    EXPECT_EQ(1u, box.Size());
    EXPECT_EQ("fresh", box.Front());
    EXPECT_EQ(2u, box.TakeOverflow());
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
