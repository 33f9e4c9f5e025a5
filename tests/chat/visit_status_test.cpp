#include "chat/visit_status.h"

#include <gtest/gtest.h>

#include "support/chat_node.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

NodeStatus statusOf(const Installation& inst, int n) {
    const std::string bytes = inst.read("RAM/MURMURIX.NST");
    NodeStatusBytes b{};
    const size_t at = static_cast<size_t>(n - 1) * b.size();
    if (bytes.size() >= at + b.size()) std::copy_n(bytes.begin() + at, b.size(), b.begin());
    return DecodeNodeStatus(b);
}

// The node says at entry who is on, since when and for how long; the time of the last key
// moves only in steps, at the waits; a gift of time is written at the next wait.
TEST(VisitStatus, WrittenAtEntryAndWhenItChanges) {
    Installation inst;
    ChatNode ann(inst, 1, "Ann Smith", "Ann", 'F');
    ChatNode bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock());
    ann.clock()->unixSeconds = 1'000'000;
    // The test moves the tick clock and the wall clock together itself.
    ann.platform.advanceOnIdle = false;
    bob.platform.advanceOnIdle = false;
    ann.enter();
    bob.enter();
    NodeStatus entered = statusOf(inst, 1);
    EXPECT_TRUE(entered.InChat);
    EXPECT_EQ("Ann Smith", Trim(entered.RealName));
    EXPECT_EQ(1'000'000u, entered.EnteredAt);
    EXPECT_EQ(1'000'000u, entered.LastKeyAt);
    EXPECT_EQ(StatusConnection::Local, entered.Connection);
    EXPECT_FALSE(entered.Utf8);
    // 60 minutes at 100 per cent.
    EXPECT_NEAR(1'000'000 + 3600, static_cast<int64_t>(entered.TimeEndsAt), 1);

    // Two seconds on, a key: not yet worth a write.
    ann.clock()->unixSeconds += 2;
    ann.clock()->Advance(36);
    ann.type("h");
    while (ann.hasWork()) ann.pass();
    ann.pass();  // the pass that waits
    EXPECT_EQ(1'000'000u, statusOf(inst, 1).LastKeyAt);
    // Ten seconds on, another: written at the wait.
    ann.clock()->unixSeconds += 8;
    ann.clock()->Advance(8 * 18 + 2);
    ann.type("i");
    while (ann.hasWork()) ann.pass();
    ann.pass();
    const NodeStatus typed = statusOf(inst, 1);
    EXPECT_NEAR(1'000'010, static_cast<int64_t>(typed.LastKeyAt), 1);
    EXPECT_EQ(entered.EnteredAt, typed.EnteredAt);

    bob.type("/give ann 5\r");
    for (int i = 0; i < 40 && (ann.hasWork() || bob.hasWork()); ++i) {
        bob.pass();
        ann.pass();
    }
    ann.pass();
    EXPECT_NEAR(static_cast<int64_t>(typed.TimeEndsAt) + 300,
                static_cast<int64_t>(statusOf(inst, 1).TimeEndsAt), 2);
    EXPECT_EQ("Bob Jones", Trim(statusOf(inst, 2).RealName));
}

}  // namespace
}  // namespace mx
