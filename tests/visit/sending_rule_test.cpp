// The sending rule by itself: the burst, the steady pace after it, a pause that fills the
// burst again, and the wrap of the tick clock at midnight.
#include "visit/sending_rule.h"

#include <gtest/gtest.h>

#include "platform/clock.h"

namespace mx {
namespace {

constexpr int kBurst = SendingRule::kBurstLines;
constexpr int32_t kPace = SendingRule::kTicksPerLine;

// Sends as many lines as the rule lets go at `now`; the count.
int sendAll(SendingRule& rule, uint32_t now) {
    int sent = 0;
    while (rule.MayGo(now) && sent < 1000) {
        rule.Went(now);
        ++sent;
    }
    return sent;
}

TEST(SendingRule, ABurstThenOneLineEveryPaceAndAPauseFillsTheBurstAgain) {
    SendingRule rule;
    uint32_t t = 1000;
    EXPECT_EQ(kBurst, sendAll(rule, t));
    EXPECT_EQ(kPace, rule.TicksUntilNext(t));
    EXPECT_EQ(1, rule.TicksUntilNext(t + kPace - 1));
    EXPECT_FALSE(rule.MayGo(t + kPace - 1));
    t += kPace - 1;  // the rule's clock only goes forward
    // The steady pace: one line each time the rule says one may go, never more.
    for (int line = 0; line < 30; ++line) {
        t += static_cast<uint32_t>(rule.TicksUntilNext(t));
        EXPECT_EQ(1, sendAll(rule, t)) << "line " << line;
    }
    // A pause as long as the burst takes to fill gives the whole burst, and no more however
    // long the pause.
    EXPECT_EQ(kBurst, sendAll(rule, t + kBurst * kPace));
    EXPECT_EQ(kBurst, sendAll(rule, t + 100 * kBurst * kPace));
}

TEST(SendingRule, ThePaceHoldsAcrossTheClocksMidnight) {
    SendingRule rule;
    const uint32_t before = kTicksPerDay - 3;
    EXPECT_EQ(kBurst, sendAll(rule, before));
    // kPace ticks later, two of them after the wrap.
    const uint32_t after = TicksAfter(before, kPace);
    EXPECT_EQ(0, sendAll(rule, TicksAfter(before, kPace - 1)));
    EXPECT_EQ(1, sendAll(rule, after));
}

// MXLINERATE: the default, none, a burst and pace of the sysop's, and texts refused.
TEST(SendingRule, TheSysopsRate) {
    SendingRule byDefault = *ParseLineRate(""), off = *ParseLineRate(" off ");
    EXPECT_EQ(kBurst, sendAll(byDefault, 1000));
    EXPECT_EQ(1000, sendAll(off, 1000));
    SendingRule fast = *ParseLineRate("20, 5");
    EXPECT_EQ(20, sendAll(fast, 1000));
    EXPECT_EQ(4, fast.TicksUntilNext(1000));  // 18.2 ticks a second / 5, rounded
    SendingRule slow = *ParseLineRate("1,18");
    EXPECT_EQ(1, sendAll(slow, 1000));
    for (const char* bad : {"10", "0,2", "10,0", "10,19", "a,b", "10,2,3", "-1,2", "99999,2"})
        EXPECT_FALSE(ParseLineRate(bad)) << bad;
}

}  // namespace
}  // namespace mx
