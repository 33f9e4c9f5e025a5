// The message ring under real concurrency: separate processes, each with its own Session,
// append as fast as they can with byte-range locking on while other processes read.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "files/codec.h"
#include "files/message_ring.h"
#include "files/shared_files.h"
#include "startup/error_trap.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

constexpr int kWriters = 8;
constexpr int kReaders = 2;
constexpr int kPerWriter = 2000;
// Room for every message with slots to spare, so a reader that is descheduled for a while
// still finds each one; the head starts near the end so the run wraps once.
constexpr int16_t kMaxMsg = 32000;
constexpr int32_t kStartHead = kMaxMsg - 300;

int writer(const Installation& inst, int node, int go) {
    char c;
    TestNode me(inst, node, "Writer " + Dec(node));
    bool done = false;
    int code = RunTrapped(me.s, [&](Session& s) {
        me.open();
        (void)!read(go, &c, 1);  // everyone starts when the parent closes the pipe
        for (int i = 1; i <= kPerWriter; ++i)
            SendMessage(s, std::string("W").append(Dec(node)).append(" ").append(Dec(i)), 0, 0);
        done = true;
    });
    if (!done || code != 0) {
        std::fprintf(stderr, "writer %d ended early: exit %d, %d sharing errors\n%s\n", node, code,
                     me.s.board.retry.ShareErrors, me.platform.model.Text().c_str());
        return 1;
    }
    return 0;
}

int reader(const Installation& inst, int node, int ready) {
    TestNode me(inst, node, "Reader " + Dec(node));
    int next[kWriters + 1];
    for (int& n : next) n = 1;
    int total = 0;
    int code = RunTrapped(me.s, [&](Session& s) {
        me.open();
        (void)!write(ready, "r", 1);
        auto lastProgress = std::chrono::steady_clock::now();
        while (total < kWriters * kPerWriter) {
            if (s.ring.MessagePending() == 0) {
                if (std::chrono::steady_clock::now() - lastProgress > std::chrono::seconds(30))
                    throw RunError(99, "no message for 30 seconds after " + Dec(total));
                usleep(20);
                continue;
            }
            MessageRecord m;
            m = *s.ring.ReadNextMessage();
            lastProgress = std::chrono::steady_clock::now();
            const std::string text = Trim(m.Text);
            int w = 0, seq = 0;
            if (std::sscanf(text.c_str(), "W%d %d", &w, &seq) != 2 || w < 1 || w > kWriters ||
                m.SenderNode != w)
                throw RunError(98, "reader " + Dec(node) + ": unexpected message \"" + text + "\"");
            if (seq != next[w])
                throw RunError(97, "reader " + Dec(node) + ": writer " + Dec(w) + " sent " +
                                       Dec(seq) + " where " + Dec(next[w]) + " was due");
            ++next[w];
            ++total;
        }
        if (s.ring.MessagePending() != 0) throw RunError(96, "more messages than were sent");
    });
    if (code != 0 || total != kWriters * kPerWriter) {
        std::fprintf(stderr, "reader %d: exit %d after %d messages\n%s\n", node, code, total,
                     me.platform.model.Text().c_str());
        return 1;
    }
    return 0;
}

TEST(MessageRingProcesses, EightWritersEveryMessageOnceInOrder) {
    Installation inst(Installation::Options{.maxNodes = kWriters + kReaders, .maxMsg = kMaxMsg});
    {
        // Initialise the ring, then move its head near the end.
        TestNode setup(inst, kWriters + kReaders);
        setup.open();
        std::array<uint8_t, 4> head{};
        putI32(head, 0, kStartHead);
        setup.s.board.files.messages.WriteAt(0, head);
    }
    int ready[2], go[2];
    ASSERT_EQ(0, pipe(ready));
    ASSERT_EQ(0, pipe(go));
    std::vector<pid_t> children;
    auto spawn = [&](auto body) {
        pid_t pid = fork();
        if (pid == 0) _exit(body());
        ASSERT_GT(pid, 0);
        children.push_back(pid);
    };
    for (int r = 0; r < kReaders; ++r) {
        spawn([&] {
            close(go[1]);
            return reader(inst, kWriters + 1 + r, ready[1]);
        });
    }
    char c;
    for (int r = 0; r < kReaders; ++r)
        ASSERT_EQ(1, read(ready[0], &c, 1)) << "a reader failed to start";
    for (int w = 1; w <= kWriters; ++w) {
        spawn([&] {
            close(go[1]);
            return writer(inst, w, go[0]);
        });
    }
    close(go[1]);  // go
    for (pid_t pid : children) {
        int status = 0;
        ASSERT_EQ(pid, waitpid(pid, &status, 0));
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child " << pid;
    }
    // Every slot was taken once: the head moved on by the number of messages, wrapped.
    const std::string ring = inst.read("RAM/MURMURIX.MSG");
    const int32_t head =
        getI32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ring.data()), 4), 0);
    const int32_t slots = kMaxMsg - 2;
    EXPECT_EQ(2 + (kStartHead - 2 + kWriters * kPerWriter) % slots, head);
    EXPECT_EQ(static_cast<size_t>(kMaxMsg) * 128, ring.size());
}

}  // namespace
}  // namespace mx
