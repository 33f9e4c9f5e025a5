#include "startup/error_trap.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <functional>

#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "support/installation.h"
#include "terminal/connection.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

using test::Installation;
using test::NodeInfoSize;
using test::TestNode;

std::string clockTime(int seconds) {
    char text[16];
    std::snprintf(text, sizeof text, "%02d:%02d:%02d", (seconds / 3600) % 24, (seconds / 60) % 60,
                  seconds % 60);
    return text;
}

bool contains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

// The log's descriptor made read-only behind its back: every write to it fails.
void breakLog(Session& s) {
    const int readOnly = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    ASSERT_GE(readOnly, 0);
    ASSERT_EQ(s.board.files.log.Fd(), ::dup2(readOnly, s.board.files.log.Fd()));
    ::close(readOnly);
}

// A node in the chat with its log open, on an installation with a board file, its port up.
struct ChattingNode {
    explicit ChattingNode(int level = 3)
        : inst(Installation::Options{.nodeInfoBytes = NodeInfoSize(4)}),
          a(inst, 2, "Ann Smith"),
          b(inst, 1, "Bob Jones") {
        OpenLog(a.s.board);
        a.open();
        b.open();
        a.s.switches.LocalMode = false;
        PortSettings settings;
        settings.port = 1;
        PortOpen(a.s, settings);
        a.s.connection.PortActive = true;
        InstallErrorTrap(a.s, level);
        RoomRecord room;
        room.Active = 1;
        room.Title = "Den";
        WriteRoom(a.s.board, 2, room);
        a.s.MyNode.Room = 2;
    }
    std::string log() const { return inst.read("DATA/MURMLOG!.2"); }
    std::string screen() { return a.platform.model.Text(); }
    /// Messages that reached node 1 since it opened.
    std::vector<MessageRecord> received() {
        std::vector<MessageRecord> out;
        while (b.s.ring.MessagePending() != 0) {
            MessageRecord m;
            m = *b.s.ring.ReadNextMessage();
            out.push_back(m);
        }
        return out;
    }
    Installation inst;
    TestNode a, b;
};

TEST(ShareViolationBursts, CountAndFiveSecondRule) {
    struct Case {
        const char* name;
        std::vector<int> gaps;  // seconds between consecutive violations
        int fatalAt;            // index of the violation that ends the run, -1 for none
        int lastCount;          // ShareErrors after the last one when none is fatal
    };
    const Case cases[] = {
        {"one violation", {0}, -1, 1},
        {"sixty, ten seconds apart", std::vector<int>(60, 10), -1, 0},
        {"forty-nine within a second", std::vector<int>(49, 0), -1, 49},
        {"fifty within a second", std::vector<int>(50, 0), 49, 0},
        {"five seconds is no gap", std::vector<int>(50, 5), 49, 0},
        {"a six-second gap starts over",
         [] {
             std::vector<int> g(40, 0);
             g.push_back(6);  // count 0 again
             g.insert(g.end(), 30, 1);
             return g;
         }(),
         -1, 30},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChattingNode node(2);
        Session& s = node.a.s;
        test::FakeClock& clock = node.a.platform.fakeClock();
        int now = 12 * 3600;
        int fatal = -1;
        for (size_t i = 0; i < c.gaps.size() && fatal < 0; ++i) {
            now += c.gaps[i];
            clock.time = clockTime(now);
            try {
                CountSharingViolation(s.board, RunError(kErrSharing));
            } catch (const ObnoxiousSharing& e) {
                // The burst is given up; the trap ends the run.
                EXPECT_EQ(0, RunTrapped(s, [&](Session&) { throw e; }));
                fatal = static_cast<int>(i);
            }
        }
        EXPECT_EQ(c.fatalAt, fatal);
        if (fatal < 0) {
            EXPECT_EQ(c.lastCount, s.board.retry.ShareErrors);
            EXPECT_EQ(clock.date, s.board.retry.LastShareDate);
            EXPECT_EQ(clockTime(now), s.board.retry.LastShareTime);
            EXPECT_EQ(1, node.b.s.MyNode.Active);
        } else {
            EXPECT_TRUE(contains(node.screen(), "Obnoxious Sharing Violations!"));
            EXPECT_TRUE(contains(node.log(), "Fatal Error #70...Murmurix Aborted..."));
        }
    }
}

// Another node holds a lock for good: the retries run into the burst limit, the run ends with
// the words of the trap, the other nodes hear ERROROUT, and what can be cleared is cleared.
TEST(ShareViolationBursts, HeldLockEndsTheRunAtLevelThree) {
    ChattingNode node(3);
    node.b.s.board.files.rooms.Lock(64, 64);  // node 2's room record
    node.a.s.board.files.rooms.lockWait = std::chrono::milliseconds(1);
    RoomRecord room;
    const int code = RunTrapped(node.a.s, [&](Session& s) { WriteRoom(s.board, 2, room); });
    EXPECT_EQ(0, code);
    EXPECT_GE(node.a.s.board.retry.ShareErrors, 50);
    EXPECT_TRUE(contains(node.screen(), "Obnoxious Sharing Violations!"));
    EXPECT_TRUE(contains(node.screen(), "ERROR:  70"));
    EXPECT_TRUE(contains(node.log(), "Fatal Error #70...Murmurix Aborted..."));
    const std::vector<MessageRecord> got = node.received();
    ASSERT_EQ(1u, got.size());
    EXPECT_EQ(std::string("ERROROUT") + kControlMark, Trim(got[0].Text));
    EXPECT_EQ(2, got[0].SenderNode);
    EXPECT_EQ(2, got[0].TargetRoom);
    // The room record stays locked by node 1 and cannot be cleared; the node record can.
    EXPECT_EQ(0, DecodeNode([&] {
                     NodeBytes b{};
                     std::string t = node.inst.read("RAM/MURMURIX.DTA");
                     std::copy_n(t.begin() + 64, 64, b.begin());
                     return b;
                 }())
                     .Active);
    EXPECT_TRUE(node.a.platform.fakePort.closed);
}

// The levels: what is announced, logged, sent and cleared for each kind of error.
TEST(TrapLevels, WhatEachLevelUndoes) {
    struct Case {
        const char* name;
        int level;
        int code;
        const char* detail;
        bool inLogLine;
        bool clears;
        bool errorOut;
        const char* shown;  // "ERROR: " line, or empty for none
    };
    const Case cases[] = {
        {"before entering", 1, 62, "DOOR.SYS: line 19 is missing", false, false, false,
         "ERROR:  62"},
        {"clean abort after entering", 2, 255, "", false, true, false, ""},
        {"run-time error in the chat", 3, 62, "MURMURIX.LST: line 3 is missing", false, true, true,
         "ERROR:  62"},
        {"clean abort in the chat", 3, 255, "", false, true, false, ""},
        // A log that cannot be written ends the visit with the clean-up of its level.
        {"error while LogLine writes", 3, 75, "cannot write ", true, true, true, "ERROR:  75"},
        {"generic error text", 2, 6, "", false, true, false, "ERROR:  6"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChattingNode node(c.level);
        node.a.platform.fakeClock().ticks = kTicksPerDay - 5;  // the wait runs across midnight
        const std::string tableBefore = node.inst.read("RAM/MURMURIX.DTA");
        const int code = RunTrapped(node.a.s, [&](Session& s) {
            if (c.inLogLine) {
                breakLog(s);
                LogLine(s.board, "a line that cannot be written");
            }
            if (c.code == kErrAbort) RaiseAbort();
            throw RunError(c.code, c.detail);
        });
        EXPECT_EQ(0, code);
        EXPECT_TRUE(node.a.platform.fakePort.closed);

        const std::string fatal = "Fatal Error #" + Dec(c.code) + "...Murmurix Aborted...";
        EXPECT_EQ(c.clears && !c.inLogLine, contains(node.log(), fatal));
        const std::string table = node.inst.read("RAM/MURMURIX.DTA");
        if (c.clears) {
            EXPECT_EQ(0, table[64 + 1]);
            EXPECT_EQ(0, node.inst.read("RAM/MURMURIX.RMS")[64 + 1]);
            EXPECT_EQ(0, node.inst.read("BOARD/NODEINFO.DAT")[test::NodeInfoOffset(2, 13)]);
        } else {
            EXPECT_EQ(tableBefore, table);
        }
        const std::vector<MessageRecord> got = node.received();
        EXPECT_EQ(c.errorOut ? 1u : 0u, got.size());
        if (c.errorOut && !got.empty()) {
            EXPECT_EQ(std::string("ERROROUT") + kControlMark, Trim(got[0].Text));
        }

        const std::string screen = node.screen();
        if (*c.shown) {
            EXPECT_TRUE(contains(screen, std::string(c.shown) + "\n") || screen.ends_with(c.shown))
                << screen;
            EXPECT_EQ(2, node.a.platform.beeps);
            EXPECT_EQ(13u, node.a.platform.fakeClock().ticks);  // 18 ticks on, past midnight
        } else {
            EXPECT_FALSE(contains(screen, "ERROR:"));
            EXPECT_EQ(0, node.a.platform.beeps);
        }
        // The detail for the sysop: one line on the screen and, unless the log itself
        // failed, in the log.
        const std::string detailLine = "Error " + Dec(c.code) + ": " + c.detail;
        EXPECT_EQ(*c.detail != 0, contains(screen, detailLine));
        EXPECT_EQ(*c.detail != 0 && !c.inLogLine, contains(node.log(), detailLine));
        // Without a log the sysop reads on standard error why the visit ended.
        EXPECT_EQ(c.inLogLine, contains(node.a.platform.errors, "the log cannot be written"))
            << node.a.platform.errors;
        EXPECT_FALSE(contains(node.log(), "a line that cannot be written"));
    }
}

// Each way out says itself in the log, just before the run's last line.
TEST(TrapLevels, TheWayOutInPlainWordsBeforeTheLastLine) {
    struct Case {
        const char* name;
        std::function<void(Session&)> body;
        const char* wayOut;
    };
    const Case cases[] = {
        {"carrier lost",
         [](Session& s) {
             s.connection.CarrierWatched = true;
             static_cast<test::FakePlatform&>(s.platform).fakePort.HangUp();
             CheckCarrier(s);
         },
         "Way out: carrier lost: the caller hung up or the connection broke"},
        {"a signal the platform saw", [](Session&) { RaiseAbort("SIGTERM (the board asked)"); },
         "Way out: SIGTERM (the board asked)"},
        {"a full disk",
         [](Session&) {
             RunError e(kErrFileAccess, "cannot write /X/MURMURIX.USR: No space left on device");
             e.osError = ENOSPC;
             throw e;
         },
         "Way out: disk full (cannot write /X/MURMURIX.USR: No space left on device)"},
        {"noted before the error",
         [](Session& s) {
             NoteWayOut(s, "dropped by the sysop on node 1 (Bob)");
             NoteWayOut(s, "something later");
             RaiseAbort();
         },
         "Way out: dropped by the sysop on node 1 (Bob)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ChattingNode node(3);
        RunTrapped(node.a.s, c.body);
        const std::string log = node.log();
        const std::string last = " " + std::string(c.wayOut) + "\r\n";
        const size_t at = log.find(last);
        ASSERT_NE(std::string::npos, at) << log;
        // Only the last line, the trap's own, follows it.
        const std::string after = log.substr(at + last.size());
        EXPECT_EQ(1, std::count(after.begin(), after.end(), '\n')) << after;
        EXPECT_TRUE(contains(after, "Fatal Error #")) << after;
    }
}

TEST(TrapLevels, NoErrorTrapReportsAndUndoesNothing) {
    ChattingNode node(3);
    node.a.s.board.retry.TrapOff = true;
    const std::string tableBefore = node.inst.read("RAM/MURMURIX.DTA");
    EXPECT_EQ(62, RunTrapped(node.a.s,
                             [](Session&) { throw RunError(62, "DOOR.SYS: line 19 is missing"); }));
    EXPECT_TRUE(contains(node.a.platform.errors, "62"));
    EXPECT_TRUE(contains(node.a.platform.errors, "DOOR.SYS: line 19 is missing"));
    EXPECT_EQ(255, RunTrapped(node.a.s, [](Session&) { RaiseAbort(); }));
    // A sharing violation is not retried without the trap.
    int attempts = 0;
    EXPECT_EQ(70, RunTrapped(node.a.s, [&](Session& s) {
                  Retry(s.board, [&] {
                      ++attempts;
                      throw RunError(kErrSharing);
                  });
              }));
    EXPECT_EQ(1, attempts);
    EXPECT_EQ(tableBefore, node.inst.read("RAM/MURMURIX.DTA"));
    EXPECT_TRUE(node.received().empty());
    EXPECT_FALSE(contains(node.screen(), "ERROR:"));
}

TEST(TrapLevels, RetryRepeatsTheFailedOperationOnly) {
    ChattingNode node(2);
    int attempts = 0;
    const int result = Retry(node.a.s.board, [&] {
        if (++attempts < 4) throw RunError(kErrSharing);
        return 42;
    });
    EXPECT_EQ(42, result);
    EXPECT_EQ(4, attempts);
    EXPECT_EQ(3, node.a.s.board.retry.ShareErrors);
    EXPECT_THROW(Retry(node.a.s.board, [] { throw RunError(62); }), RunError);  // other errors pass
    // While LogLine writes, a violation is not retried.
    node.a.s.board.retry.InLogLine = true;
    attempts = 0;
    EXPECT_THROW(Retry(node.a.s.board,
                       [&] {
                           ++attempts;
                           throw RunError(kErrSharing);
                       }),
                 RunError);
    EXPECT_EQ(1, attempts);
}

// The serial layer notices the lost carrier after a port call and runs the handler once.
TEST(CarrierLoss, TellsTheOthersAndAborts) {
    ChattingNode node(3);
    node.a.s.connection.CarrierWatched = true;
    const int code = RunTrapped(node.a.s, [&](Session& s) {
        node.a.platform.fakePort.HangUp();
        CheckCarrier(s);
        ADD_FAILURE() << "the handler must abort";
    });
    EXPECT_EQ(0, code);
    const std::vector<MessageRecord> got = node.received();
    ASSERT_EQ(1u, got.size());  // no ERROROUT after it, and no second NO CARRIER
    EXPECT_EQ(std::string("NO CARRIER") + kControlMark, Trim(got[0].Text));
    EXPECT_EQ(2, got[0].TargetRoom);
    EXPECT_TRUE(contains(node.screen(), "NO CARRIER"));
    EXPECT_FALSE(contains(node.screen(), "ERROR:"));
    EXPECT_TRUE(contains(node.log(), "Fatal Error #255...Murmurix Aborted..."));
    EXPECT_EQ(0, node.inst.read("RAM/MURMURIX.DTA")[64 + 1]);
}

}  // namespace
}  // namespace mx
