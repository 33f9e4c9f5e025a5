/*
 * Checks the steps that end a run: the one-second wait, the hang-up, the normal way out and the
 * bare closing step. The waits run on a fake clock counted in ticks, so no real time passes. Both
 * ways out finish by throwing ProgramExit, and the tests then read the installation's files to see
 * which traces of the node were cleared, restored or left.
 */
#include "startup/shutdown.h"

#include <gtest/gtest.h>

#include "files/log.h"
#include "files/node_info.h"
#include "files/rooms_users.h"
#include "ground/errors.h"
#include "support/installation.h"
#include "terminal/connection.h"
#include "terminal/time_limits.h"
#include "visit/session.h"

namespace mx {
namespace {

using test::FakePlatform;
using test::Installation;
using test::NodeInfoSize;
using test::TestNode;

TEST(WaitOneSecond, EighteenTicksWithoutSpinning) {
    // The starts around kTicksPerDay take the wait across midnight, where the tick count begins
    // again at 0: from kTicksPerDay - 1 it ends at 17, from kTicksPerDay - 18 exactly at 0.
    // Comparing raw tick values would fail there, hence ElapsedTicks.
    for (uint32_t start : {1000u, kTicksPerDay - 1, kTicksPerDay - 18, 0u}) {
        SCOPED_TRACE(start);
        FakePlatform platform;
        Session s(platform);
        platform.fakeClock().ticks = start;
        WaitOneSecond(s);
        EXPECT_EQ(18, ElapsedTicks(platform.fakeClock().ticks, start));
        EXPECT_EQ(1, platform.idleCalls);  // slept to the end at once
    }
}

// A platform whose idle waits end early, one tick at a time (input arriving, a file
// changing): the wait still ends after exactly 18 ticks.
class ShortIdlePlatform : public FakePlatform {
public:
    // Moves the clock by one tick however long the caller offered to sleep, and not at all for an
    // offer of 0.
    void idle(uint32_t maxTicks) override {
        ++idleCalls;
        if (maxTicks > 0) clockPtr->Advance(1);
    }
};

TEST(WaitOneSecond, EarlyWakeUpsDoNotEndIt) {
    ShortIdlePlatform platform;
    Session s(platform);
    WaitOneSecond(s);
    EXPECT_EQ(18, platform.idleCalls);
    // The fake clock starts at 1000, so 18 wake-ups of one tick each end at 1018.
    EXPECT_EQ(1018u, platform.fakeClock().ticks);
}

TEST(HangUp, DropsDtrForASecondExceptLocally) {
    FakePlatform platform;
    Session s(platform);
    PortSettings settings;
    settings.port = 1;
    PortOpen(s, settings);
    HangUp(s);
    // The log shows DTR going down and coming up again, with 18 ticks passing on the clock. The
    // second call, in local mode, must add nothing to it.
    EXPECT_EQ("01", platform.fakePort.dtrLog);
    EXPECT_EQ(1018u, platform.fakeClock().ticks);

    s.switches.LocalMode = true;
    HangUp(s);
    EXPECT_EQ("01", platform.fakePort.dtrLog);
}

struct LeavingNode {
    LeavingNode() : inst(Installation::Options{.nodeInfoBytes = NodeInfoSize(4)}), a(inst, 3) {
        std::string board = inst.read("BOARD/NODEINFO.DAT");
        // Has to be written before a.open(), which takes over the value it finds: the byte reads 3
        // while the node is open, and the normal way out puts the 2 back.
        board[test::NodeInfoOffset(3, 13)] = 2;  // a page request waiting when the node started
        inst.write("BOARD/NODEINFO.DAT", board);
        OpenLog(a.s.board);
        a.open();
        PortSettings settings;
        settings.port = 1;
        PortOpen(a.s, settings);
        a.s.connection.PortActive = true;
        RoomRecord room;
        room.Active = 1;
        room.Title = "Den";
        WriteRoom(a.s.board, 3, room);
        // Any colour other than white on black, so that the reset checked in expectClosed is a
        // real change.
        a.platform.model.SetColor(14, 1);
    }
    void expectClosed() {
        EXPECT_TRUE(a.platform.fakePort.closed);
        EXPECT_FALSE(a.s.connection.PortActive);
        EXPECT_EQ(0x07, a.platform.model.Attr());  // white on black
        const std::string log = inst.read("DATA/MURMLOG!.3");
        EXPECT_TRUE(log.ends_with("Closing Log.\r\n")) << log;
    }
    Installation inst;
    TestNode a;
};

TEST(NormalWayOut, ClearsRestoresAndCloses) {
    LeavingNode node;
    try {
        NormalWayOut(node.a.s);
        FAIL() << "the way out ends the run";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(0, e.code);
    }
    node.expectClosed();
    // Records are 64 bytes, so node 3 starts at 2 * 64 = 128, and the byte after that start is its
    // active flag.
    EXPECT_EQ(0, node.inst.read("RAM/MURMURIX.DTA")[2 * 64 + 1]);
    EXPECT_EQ(0, node.inst.read("RAM/MURMURIX.RMS")[2 * 64 + 1]);
    EXPECT_EQ(2, node.inst.read("BOARD/NODEINFO.DAT")[test::NodeInfoOffset(3, 13)]);  // as found
    EXPECT_EQ(0, node.inst.read("BOARD/NODEINFO.DAT")[test::NodeInfoOffset(3, 14)]);
}

// The closing step alone (an INIT run) leaves the node's entry in place.
TEST(ClosingStep, LeavesTheEntryAndEnds) {
    LeavingNode node;
    EXPECT_THROW(ClosingStep(node.a.s), ProgramExit);
    node.expectClosed();
    EXPECT_EQ(1, node.inst.read("RAM/MURMURIX.DTA")[2 * 64 + 1]);
    // Still the value set by a.open(), not the 2 found before it: restoring belongs to
    // NormalWayOut, not to this step.
    EXPECT_EQ(3, node.inst.read("BOARD/NODEINFO.DAT")[test::NodeInfoOffset(3, 13)]);

    // A session with no log, port or shared files opened must still reach the exit.
    FakePlatform platform;
    Session bare(platform);
    EXPECT_THROW(EndProgram(bare), ProgramExit);
}

}  // namespace
}  // namespace mx
