// Two nodes on two clients of one shared file system: node 1's RAM directory is the folder
// through one mount, node 2's the same folder through another (two clients, each with its own
// cache).  Lines go both ways within about a second, also to a node that has been idle, and a
// node killed on one client is cleared by the other.
//
// Run by scripts/shared-folder-e2e.sh, which makes the file system (GlusterFS in a network
// namespace of its own) and names the two mounts in MX_SHARED_A and MX_SHARED_B; not part of
// ctest, since it needs root, FUSE and a file server.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "files/node_table.h"
#include "support/board_installation.h"
#include "support/pty_node.h"
#include "support/vterm_screen.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::PtyNode;
using test::VtermScreen;
using Clock = std::chrono::steady_clock;

bool atPrompt(const VtermScreen& s) { return s.Row(s.CursorRow()) == ">"; }

NodeRecord nodeIn(const std::string& ram, int n) {
    std::ifstream in(ram + "/MURMURIX.DTA", std::ios::binary);
    NodeBytes b{};
    in.seekg(static_cast<std::streamoff>(n - 1) * 64);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    return in.gcount() == static_cast<std::streamsize>(b.size()) ? DecodeNode(b) : NodeRecord{};
}

// Milliseconds until `text` shows on the node, -1 when it does not within the time.
long msUntil(PtyNode& node, const std::string& text, std::chrono::milliseconds timeout) {
    const auto start = Clock::now();
    if (!node.WaitForText(text, timeout)) return -1;
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

TEST(SharedFolderEndToEnd, TwoClientsExchangeLinesAndClearAKilledNode) {
    const char* a = std::getenv("MX_SHARED_A");
    const char* b = std::getenv("MX_SHARED_B");
    ASSERT_TRUE(a && b) << "MX_SHARED_A and MX_SHARED_B name two mounts of one shared folder";
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.SetConfigLine(1, "R:\\");
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    PtyNode::Options onA = board.NodeOptions(1), onB = board.NodeOptions(2);
    onA.env["MXDRIVE_R"] = a;
    onB.env["MXDRIVE_R"] = b;
    auto ann = board.Start(onA);
    ASSERT_TRUE(ann->WaitFor(atPrompt, 20s)) << ann->Screen().HistoryText();
    auto bob = board.Start(onB);
    ASSERT_TRUE(bob->WaitFor(atPrompt, 20s)) << bob->Screen().HistoryText();
    EXPECT_GE(msUntil(*ann, "* Bob has entered the chat.", 5s), 0) << ann->Screen().HistoryText();
    EXPECT_FALSE(ann->Screen().Contains("Warning:"));

    // Each way, and once more after both have been idle for a while.
    for (int round = 0; round < 2; ++round) {
        if (round == 1) std::this_thread::sleep_for(3s);
        const std::string fromAnn = "from client A " + std::to_string(round);
        ann->Type(fromAnn + "\r");
        const long toBob = msUntil(*bob, fromAnn, 5s);
        const std::string fromBob = "from client B " + std::to_string(round);
        bob->Type(fromBob + "\r");
        const long toAnn = msUntil(*ann, fromBob, 5s);
        std::printf("round %d: A to B %ld ms, B to A %ld ms\n", round, toBob, toAnn);
        EXPECT_GE(toBob, 0);
        EXPECT_LE(toBob, 2000);
        EXPECT_GE(toAnn, 0);
        EXPECT_LE(toAnn, 2000);
    }

    // Bob's process is killed on client B: Ann's node on client A clears him.
    ASSERT_EQ(0, ::kill(bob->Pid(), SIGKILL));
    const long cleared = msUntil(*ann, "* Bob has lost the connection.", 30s);
    std::printf("a killed node cleared by the other client after %ld ms\n", cleared);
    EXPECT_GE(cleared, 0) << ann->Screen().HistoryText();
    EXPECT_EQ(0, nodeIn(a, 2).Active);
    EXPECT_EQ(1, nodeIn(a, 1).Active);
    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
}

}  // namespace
}  // namespace mx
