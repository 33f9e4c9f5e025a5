// A board of 32 real nodes: two talk in MAIN while the other 30 sit in rooms of their own.
// Those 30 are not woken by MAIN's lines (their processes' voluntary context switches, which
// count every wait that ended, do not grow with the traffic), and still show everything that
// is addressed to them: a whisper, a broadcast, a DROP and an evacuation.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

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

constexpr int kNodes = 32;
constexpr int kMainLines = 40;

std::string handle(int node) {
    char text[8];
    std::snprintf(text, sizeof text, "Cal%02d", node);
    return text;
}

// How often the process has given up the CPU to wait: every wake from a wait adds one.
long waits(const PtyNode& node) {
    std::ifstream status("/proc/" + std::to_string(node.Pid()) + "/status");
    std::string key;
    long value = -1;
    while (status >> key) {
        if (key == "voluntary_ctxt_switches:") {
            status >> value;
            break;
        }
    }
    return value;
}

// Takes in what every node has written, so that none blocks on a full terminal.
void pumpAll(const std::vector<std::unique_ptr<PtyNode>>& nodes) {
    for (const auto& n : nodes) n->Pump();
}

TEST(DoorbellsEndToEnd, NodesInOtherRoomsSleepThroughMainAndStillGetWhatIsAddressedToThem) {
    MX_REQUIRE_VTERM();
    BoardInstallation board({.maxNodes = kNodes, .sysops = {"SAM SYSOP"}, .ramOnShm = true});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.SetConfigLine(8, "OFF");   // no word filter
    board.SetConfigLine(16, "OFF");  // no colour by gender
    board.AddUser("SAM SYSOP", "Sam", 'M');
    board.AddCaller(1, "SAM SYSOP");
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddCaller(2, "ANN SMITH");
    for (int n = 3; n <= kNodes; ++n) {
        const std::string name = "CALLER NUMBER " + std::to_string(n);
        board.AddUser(name, handle(n), n % 2 ? 'F' : 'M');
        board.AddCaller(n, name);
    }

    std::vector<std::unique_ptr<PtyNode>> nodes;
    for (int n = 1; n <= kNodes; ++n) {
        nodes.push_back(board.Start(n));
        ASSERT_TRUE(ReachesPrompt(*nodes.back(), 20s)) << "node " << n;
        pumpAll(nodes);
    }
    PtyNode& sam = *nodes[0];
    PtyNode& ann = *nodes[1];
    auto node = [&](int n) -> PtyNode& { return *nodes[static_cast<size_t>(n - 1)]; };

    // Nodes 3 and up each open their own room; node 4 then joins node 3's, so that a whisper
    // between the two stays in a room of its own.
    for (int n = 3; n <= kNodes; ++n) {
        node(n).Type("/join\r");
        ASSERT_TRUE(Shows(node(n), "You enter " + handle(n) + "'s room.")) << "node " << n;
        pumpAll(nodes);
    }
    node(4).Type("/join " + handle(3) + "\r");
    ASSERT_TRUE(Shows(node(4), "You enter " + handle(3) + "'s room."));
    ASSERT_TRUE(Shows(node(3), handle(4) + " has entered the room"));
    for (int n = 3; n <= kNodes; ++n) EXPECT_EQ(n == 4 ? 3 : n, board.Node(n).Room) << "node " << n;
    // Whatever the moves made the others do is over before the counts are taken.
    for (int i = 0; i < 20; ++i) {
        pumpAll(nodes);
        std::this_thread::sleep_for(20ms);
    }

    std::vector<long> before;
    for (const auto& n : nodes) before.push_back(waits(*n));
    for (int i = 1; i <= kMainLines; ++i) {
        sam.Type("main line " + std::to_string(i) + "\r");
        ASSERT_TRUE(Shows(ann, "Sam> main line " + std::to_string(i)));
        pumpAll(nodes);
    }
    std::vector<long> after;
    for (const auto& n : nodes) after.push_back(waits(*n));
    // Ann was woken for every line; a node in another room only by its own timers (a room
    // check every ten seconds), not by the lines.
    EXPECT_GE(after[1] - before[1], kMainLines);
    for (int n = 3; n <= kNodes; ++n) {
        const size_t i = static_cast<size_t>(n - 1);
        EXPECT_LT(after[i] - before[i], 5) << "node " << n << " was woken by MAIN's lines";
        EXPECT_FALSE(node(n).Screen().Contains("main line")) << "node " << n;
    }

    // Addressed to one node in another room: a whisper from its room-mate.
    node(4).Type("/" + handle(3) + " just between us\r");
    EXPECT_TRUE(Shows(node(3), handle(4) + " whispers> just between us"));
    // To everyone: the sysop's broadcast.
    sam.Type("/broadcast the board closes at ten\r");
    for (int n = 2; n <= kNodes; ++n)
        EXPECT_TRUE(Shows(node(n), "the board closes at ten")) << "node " << n;
    // To one node: DROP ends node 7's visit.
    sam.Type("/drop 7\r");
    EXPECT_NE(-1, ExitCode(node(7))) << node(7).Screen().HistoryText();
    // To everyone again: the evacuation ends every visit.
    sam.Type("/evac\r");
    for (int n = 1; n <= kNodes; ++n) {
        if (n == 7) continue;
        EXPECT_TRUE(Shows(node(n), "EMERGENCY EVACUATION")) << "node " << n;
        EXPECT_NE(-1, ExitCode(node(n))) << "node " << n;
    }
}

}  // namespace
}  // namespace mx
