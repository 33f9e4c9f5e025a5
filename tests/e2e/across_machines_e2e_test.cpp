// One board on two machines: two nodes of one installation whose RAM directory is one
// GlusterFS volume, each node on its own client's mount of it (support/gluster_volume.h).
// Lines cross both ways within about a second, and each node clears the other's node when
// its process is killed on the other "machine".
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <thread>

#include "e2e/screen_checks.h"
#include "files/node_table.h"
#include "support/board_installation.h"
#include "support/gluster_volume.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::ExitCode;
using test::GlusterVolume;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using Clock = std::chrono::steady_clock;

// About a second, with room for a loaded two-core machine.
constexpr auto kCrossing = 2500ms;
// A killed node's lock goes when its client tells the server; the others look once a second.
constexpr auto kClearing = 8s;

class AcrossMachines : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        MX_REQUIRE_TOOL(GlusterVolume::ToolsThere(),
                        "GlusterFS (server, client) with ip and nsenter", "glusterfs-server");
        MX_REQUIRE_TOOL(GlusterVolume::MayMount(),
                        "root with /dev/fuse (the test makes a network namespace and mounts)",
                        "glusterfs-server, and run the tests as root");
        volume = std::make_unique<GlusterVolume>();
        ASSERT_TRUE(volume->Ready()) << volume->Problem();
        ASSERT_TRUE(board.Ready()) << board.Problem();
        // Drive R: is the RAM directory; each machine maps it to its own client's mount.
        board.SetConfigLine(1, "R:\\");
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddUser("BOB JONES", "Bob", 'M');
        board.AddCaller(1, "ANN SMITH");
        board.AddCaller(2, "BOB JONES");
    }

    std::unique_ptr<PtyNode> start(int node) {
        PtyNode::Options o = board.NodeOptions(node);
        o.env["MXDRIVE_R"] = volume->Mount(node - 1);
        return board.Start(std::move(o));
    }

    // How long until `text` shows on `to` after `from` says it.
    std::chrono::milliseconds crossing(PtyNode& from, PtyNode& to, const std::string& text,
                                       const std::string& shown) {
        const auto said = Clock::now();
        from.Type(text + "\r");
        EXPECT_TRUE(Shows(to, shown, kCrossing));
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - said);
        std::printf("%s: %lld ms\n", shown.c_str(), static_cast<long long>(took.count()));
        return took;
    }

    // Both nodes left to themselves for a while, their output taken in.
    void idleBoth(std::chrono::milliseconds span) {
        const auto end = Clock::now() + span;
        while (Clock::now() < end) {
            ann->Pump(10ms);
            bob->Pump(10ms);
        }
    }

    // Node n's Active flag as the node table on the volume holds it, read through client 0
    // until it says `active` or a second has passed (GlusterFS's client keeps a small file's
    // bytes for up to a second).
    int activeOnVolume(int n, int active) const {
        const auto end = Clock::now() + 1500ms;
        int now = nodeOnVolume(n).Active;
        while (now != active && Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            now = nodeOnVolume(n).Active;
        }
        return now;
    }

    // Node n's record as the node table on the volume holds it.
    NodeRecord nodeOnVolume(int n) const {
        std::ifstream in(volume->Mount(0) + "/MURMURIX.DTA", std::ios::binary);
        NodeBytes b{};
        in.seekg(static_cast<std::streamoff>(n - 1) * 64);
        in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
        return in.gcount() == static_cast<std::streamsize>(b.size()) ? DecodeNode(b) : NodeRecord{};
    }

    // Kills `victim` (on the other machine) and waits for `watcher` to say it lost it.
    void killedAndCleared(std::unique_ptr<PtyNode>& victim, PtyNode& watcher,
                          const std::string& notice) {
        const auto killed = Clock::now();
        ASSERT_EQ(0, ::kill(victim->Pid(), SIGKILL));
        EXPECT_EQ(128 + SIGKILL, ExitCode(*victim, 5s));
        EXPECT_TRUE(Shows(watcher, notice, kClearing));
        std::printf("%s: %lld ms\n", notice.c_str(),
                    static_cast<long long>(
                        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - killed)
                            .count()));
        EXPECT_EQ(1, watcher.Screen().CountLines(notice));
    }

    // Declared first: the nodes end before the volume goes.
    std::unique_ptr<GlusterVolume> volume;
    BoardInstallation board;
    std::unique_ptr<PtyNode> ann, bob;
};

TEST_F(AcrossMachines, LinesCrossBothWaysAndEachClearsTheOthersKilledNode) {
    ann = start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    bob = start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat.", kCrossing));

    // A sound mount: neither node warns about the shared folder.
    EXPECT_FALSE(ann->Screen().Contains("Warning:")) << ann->Screen().HistoryText();
    EXPECT_FALSE(bob->Screen().Contains("Warning:")) << bob->Screen().HistoryText();

    // Each side idle while the other speaks, so no line is found by the reader's own writing;
    // the second round after both have been idle a while.
    for (int round = 1; round <= 2; ++round) {
        if (round == 2) idleBoth(2s);
        const std::string n = std::to_string(round);
        crossing(*ann, *bob, "from a " + n, "Ann> from a " + n);
        crossing(*bob, *ann, "from b " + n, "Bob> from b " + n);
    }

    ASSERT_EQ(1, activeOnVolume(2, 1));
    killedAndCleared(bob, *ann, "* Bob has lost the connection.");
    EXPECT_EQ(0, activeOnVolume(2, 0));
    EXPECT_EQ(1, activeOnVolume(1, 1));
    // Node 2 is free again on its machine, and the other way round.
    bob = start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat.", kCrossing));
    killedAndCleared(ann, *bob, "* Ann has lost the connection.");
    EXPECT_EQ(0, activeOnVolume(1, 0));
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob)) << bob->Screen().HistoryText();
}

// A machine that crashes: its node neither ends nor closes anything, and its lock goes only
// when the server gives up on the machine's connection, so its caller stays listed that long.
// It takes most of a minute with GlusterFS's defaults: scripts/crashed-machine.sh runs it,
// with the defaults and with short keep-alive settings, and tells the times.
TEST_F(AcrossMachines, DISABLED_ACrashedMachinesNodeIsClearedWhenTheServerDropsIt) {
    ann = start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    bob = start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat.", kCrossing));
    const auto crashed = Clock::now();
    ASSERT_EQ(0, ::kill(bob->Pid(), SIGSTOP));
    ASSERT_TRUE(volume->CutClient1());
    const char* bound = std::getenv("MX_CRASH_BOUND_SECONDS");
    const std::chrono::seconds within(bound ? std::atoi(bound) : 120);
    EXPECT_TRUE(Shows(*ann, "* Bob has lost the connection.", within));
    std::printf("a crashed machine's node cleared after %.1f s\n",
                std::chrono::duration<double>(Clock::now() - crashed).count());
    ::kill(bob->Pid(), SIGKILL);
}

}  // namespace
}  // namespace mx
