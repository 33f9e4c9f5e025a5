// A 2 MB paste on one node of five real node processes: the paste goes out at the sending
// rule's pace (the rest waits in the caller's connection), a node stopped for 3 s meanwhile
// still gets every line of it, a DROP the sysop sends during the flood is carried out, and a
// caller whose terminal is not read all the while is not disconnected.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <string>
#include <thread>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using Clock = std::chrono::steady_clock;

std::string pasteLine(int n) {
    char number[16];
    std::snprintf(number, sizeof number, "%06d", n);
    return std::string("paste line ") + number;
}

// Lines 1..count of the paste, each on the screen's history; the first missing, 0 if none.
int firstMissing(const PtyNode& node, int count) {
    for (int n = 1; n <= count; ++n)
        if (!node.Screen().Contains(pasteLine(n))) return n;
    return 0;
}

// The highest paste line a node shows, looking up from `from`.
int lastShown(const PtyNode& node, int from) {
    int n = from;
    while (node.Screen().Contains(pasteLine(n + 1))) ++n;
    return n;
}

TEST(FloodEndToEnd, ATwoMegabytePasteOvertakesNobodyAndADropIsCarriedOut) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxNodes = 5, .sysops = {"SUE SYSOP"}});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    const char* people[][2] = {{"ANN SMITH", "Ann"},
                               {"BOB JONES", "Bob"},
                               {"SUE SYSOP", "Sue"},
                               {"CAT BROWN", "Cat"},
                               {"DAVE SLOW", "Dave"}};
    std::unique_ptr<PtyNode> node[5];
    for (int i = 0; i < 5; ++i) {
        board.AddUser(people[i][0], people[i][1], i % 2 ? 'M' : 'F');
        board.AddCaller(i + 1, people[i][0]);
        node[i] = board.Start(i + 1);
        ASSERT_TRUE(ReachesPrompt(*node[i])) << people[i][1];
    }
    PtyNode &ann = *node[0], &bob = *node[1], &sue = *node[2], &cat = *node[3], &dave = *node[4];
    ASSERT_TRUE(Shows(sue, "* Dave has entered the chat."));

    // 2 MB of 64-character lines, written as fast as Ann's connection takes them.
    std::string paste;
    for (int n = 1; paste.size() < 2'000'000; ++n) {
        std::string line = pasteLine(n) + " ";
        line.resize(64, 'x');
        paste += line + "\r";
    }
    const int fd = ann.MasterFd();
    ASSERT_EQ(0, ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK));
    std::atomic<bool> stop{false};
    std::atomic<size_t> written{0};
    const auto start = Clock::now();
    std::thread paster([&] {
        size_t at = 0;
        while (!stop && at < paste.size()) {
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, 50) <= 0) continue;
            const ssize_t n =
                ::write(fd, paste.data() + at, std::min<size_t>(4096, paste.size() - at));
            if (n > 0) at += static_cast<size_t>(n);
            written = at;
        }
    });

    // Bob's node stands still for 3 s (as at a More prompt); Sue drops Cat meanwhile.
    ASSERT_EQ(0, ::kill(bob.Pid(), SIGSTOP));
    const auto stopped = Clock::now();
    EXPECT_TRUE(Shows(sue, pasteLine(5), 5s));
    sue.Type("/drop 4\r");
    EXPECT_TRUE(Shows(sue, "Cat has been disconnected from the chat.", 5s));
    EXPECT_EQ(0, ExitCode(cat, 5s));
    EXPECT_EQ(0, board.Node(4).Active);
    std::this_thread::sleep_for(3s - (Clock::now() - stopped));
    ASSERT_EQ(0, ::kill(bob.Pid(), SIGCONT));

    // The flood goes on; Bob catches up with every line Sue has seen.
    EXPECT_TRUE(Shows(sue, pasteLine(24), 15s));
    const int seen = lastShown(sue, 24);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Never faster than the rule lets a caller send: 10 at once, then about two a second.
    EXPECT_LE(seen, 10 + static_cast<int>(seconds * 2.05) + 1) << seconds << " s";
    EXPECT_TRUE(Shows(bob, pasteLine(seen), 10s));
    EXPECT_EQ(0, firstMissing(bob, seen)) << bob.Screen().HistoryText();
    EXPECT_EQ(0, firstMissing(sue, seen));
    EXPECT_FALSE(bob.Screen().Contains("The chat ran ahead of you"));

    // Dave's terminal was not read all the while: he is still in the chat, and gets it all.
    EXPECT_TRUE(dave.Running());
    EXPECT_EQ(1, board.Node(5).Active);
    EXPECT_TRUE(Shows(dave, pasteLine(seen), 10s));
    EXPECT_EQ(0, firstMissing(dave, seen));

    // The rest of the paste waits in Ann's connection; she was told that lines wait.
    EXPECT_LT(written.load(), paste.size());
    EXPECT_TRUE(ann.Running());
    EXPECT_TRUE(Shows(ann, "(Your lines go out at most two a second", 2s));
    stop = true;
    paster.join();
    for (PtyNode* n : {&bob, &sue, &dave}) n->Type("/q\r");
    for (PtyNode* n : {&bob, &sue, &dave}) EXPECT_EQ(0, ExitCode(*n));
}

}  // namespace
}  // namespace mx
