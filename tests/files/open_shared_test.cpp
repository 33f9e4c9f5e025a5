/*
 * Runs a node's whole start against a temporary installation and judges it by the bytes left on
 * disk, the screen and the log. A start opens the text table, the user file, the node table, where
 * it enters its own record, then the board's node file, the message ring and the rooms. That order
 * decides what a failure leaves behind: before the entry nothing shared has changed, after it the
 * node's record must be cleared again. The last test races two real processes through the same
 * start.
 */
#include "startup/open_shared.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>

#include "files/codec.h"
#include "files/log.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "ground/errors.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

// Reads the table straight from disk, bypassing the program's own access to it. A file too short
// to hold node n gives a zero record, which reads as not active.
NodeRecord nodeInFile(const Installation& inst, int n) {
    const std::string table = inst.read("RAM/MURMURIX.DTA");
    NodeBytes b{};
    if (table.size() >= static_cast<size_t>(n) * 64)
        std::copy_n(table.begin() + (n - 1) * 64, 64, b.begin());
    return DecodeNode(b);
}

// The ring's head is the number in its first four bytes; -1 stands for a file too short to hold
// one.
int32_t headInFile(const Installation& inst) {
    const std::string ring = inst.read("RAM/MURMURIX.MSG");
    if (ring.size() < 4) return -1;
    return getI32(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(ring.data()), 4), 0);
}

// What a first start on a fresh installation leaves behind.
void expectInitialised(const Installation& inst) {
    // Sizes follow the installation's options: 64 bytes for each node, 128 for each message. A
    // fresh ring has its head at 2, and an empty room is 2 zero bytes, 28 blanks and 34 zero
    // bytes, 64 in all.
    const auto& o = inst.options();
    EXPECT_EQ(static_cast<size_t>(o.maxNodes) * 64, inst.read("RAM/MURMURIX.DTA").size());
    EXPECT_EQ(static_cast<size_t>(o.maxMsg) * 128, inst.read("RAM/MURMURIX.MSG").size());
    EXPECT_EQ(2, headInFile(inst));
    const std::string emptyRoom =
        std::string(2, '\0') + std::string(28, ' ') + std::string(34, '\0');
    std::string rooms;
    for (int n = 0; n < o.maxNodes; ++n) rooms += emptyRoom;
    EXPECT_EQ(rooms, inst.read("RAM/MURMURIX.RMS"));
}

TEST(OpenSharedFiles, FirstStartCreatesEverythingInOrder) {
    Installation inst;
    TestNode a(inst, 3, "Ann Smith");
    // The log is opened before the shared files so that their announcements are written to it.
    OpenLog(a.s.board);
    a.open();
    expectInitialised(inst);
    EXPECT_EQ(0u, inst.read("DATA/MURMURIX.USR").size());
    EXPECT_TRUE(a.s.caller.NewUser);
    EXPECT_EQ(-1, a.s.caller.MyUserIndex);
    EXPECT_FALSE(a.s.caller.SysopFlag);
    EXPECT_EQ(2, a.s.ring.CurrMsg());
    const NodeRecord me = nodeInFile(inst, 3);
    EXPECT_EQ(1, me.Active);
    EXPECT_EQ(0, me.Configuring);
    EXPECT_EQ("New User", Trim(me.RealName));
    EXPECT_EQ("New.User", Trim(me.Handle));
    EXPECT_EQ('M', me.Gender);
    EXPECT_EQ(0, me.Room);
    EXPECT_EQ(0, nodeInFile(inst, 1).Active);

    // Each file announced on the screen and in the log, in the fixed order.
    const std::string screen = a.platform.model.Text();
    const std::string log = inst.read("DATA/MURMLOG!.3");
    // Each search starts where the previous name was found, so a name out of order is not found.
    // Once one is missing the position stays at npos and the later names fail too.
    size_t onScreen = 0, inLog = 0;
    for (const char* name :
         {"DATA/MURMURIX.DAT...", "DATA/MURMURIX.USR...", "RAM/MURMURIX.DTA...",
          "BOARD/NODEINFO.DAT...", "RAM/MURMURIX.MSG...", "RAM/MURMURIX.RMS..."}) {
        SCOPED_TRACE(name);
        onScreen = screen.find(name, onScreen);
        inLog = log.find(name, inLog);
        EXPECT_NE(std::string::npos, onScreen);
        EXPECT_NE(std::string::npos, inLog);
    }
    EXPECT_NE(std::string::npos, screen.find("Opening "));
    EXPECT_EQ(std::string::npos, screen.find("SYSOPS.LST"));
}

TEST(OpenSharedFiles, KnownCallerEntersWithHisHandle) {
    Installation inst;
    UserRecord other, known;
    other.RealName = "Bob Jones";
    known.RealName = "ANN SMITH";
    known.Handle = "Annie";
    known.Gender = 'F';
    inst.write("DATA/MURMURIX.USR", [&] {
        const UserBytes a = Encode(other), b = Encode(known);
        return std::string(a.begin(), a.end()) + std::string(b.begin(), b.end());
    }());
    TestNode a(inst, 1, "ann smith");
    a.open();
    EXPECT_FALSE(a.s.caller.NewUser);
    // User indexes count from 1: Ann's record is the second in the file. The match ignores case,
    // as "ann smith" finds "ANN SMITH".
    EXPECT_EQ(2, a.s.caller.MyUserIndex);
    EXPECT_EQ("Annie", Trim(a.s.MyUser.Handle));
    const NodeRecord me = nodeInFile(inst, 1);
    EXPECT_EQ("ann smith", Trim(me.RealName));  // the drop file's spelling
    EXPECT_EQ("Annie", Trim(me.Handle));
    EXPECT_EQ('F', me.Gender);
}

TEST(OpenSharedFiles, SysopList) {
    struct Case {
        std::string file;
        bool sysop;
        size_t grants;
        std::string caller = "Ann Smith";
    };
    // Lines are trimmed and compared in any case, but as whole names: "Ann" does not grant "Ann
    // Smith". Each matching line logs its own grant.
    const Case cases[] = {
        {"Bob Jones\r\n  ann smith  \r\n", true, 1},
        {"", false, 0},                       // an empty list grants nobody
        {"ANN SMITH\nAnn Smith\n", true, 2},  // listed twice, logged twice
        {"Ann\r\n\r\n", false, 0},
        // A blank line is no entry: a caller whose name is empty is never a sysop.
        {"Bob Jones\r\n\r\n   \r\n", false, 0, ""},
        {"Bob Jones\r\n\r\n", false, 0, "   "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Installation inst;
        inst.write("DATA/SYSOPS.LST", c.file);
        TestNode a(inst, 1, c.caller);
        OpenLog(a.s.board);
        a.open();
        EXPECT_EQ(c.sysop, a.s.caller.SysopFlag);
        const std::string log = inst.read("DATA/MURMLOG!.1");
        size_t grants = 0;
        for (size_t at = log.find("SysOp Status Granted."); at != std::string::npos;
             at = log.find("SysOp Status Granted.", at + 1))
            ++grants;
        EXPECT_EQ(c.grants, grants);
        EXPECT_NE(std::string::npos, log.find("SYSOPS.LST..."));
    }
}

TEST(OpenSharedFiles, MissingTextTableChangesNothingShared) {
    Installation inst;
    std::filesystem::remove(inst.dir().file("DATA/MURMURIX.DAT"));
    TestNode a(inst, 1);
    // The inner catch looks at the exit code and throws again, because EXPECT_THROW has to see the
    // exception as well.
    EXPECT_THROW(
        try { a.open(); } catch (const ProgramExit& e) {
            EXPECT_EQ(0, e.code);
            throw;
        },
        ProgramExit);
    EXPECT_NE(std::string::npos, a.platform.model.Text().find("Error: File Not Found."));
    // The text table comes first in the order, so its absence stops the start before any file in
    // RAM or the user file is created.
    EXPECT_TRUE(std::filesystem::is_empty(inst.dir().file("RAM")));
    EXPECT_FALSE(std::filesystem::exists(inst.dir().file("DATA/MURMURIX.USR")));
}

TEST(OpenSharedFiles, MissingNodeInfoClearsTheNodeAndCloses) {
    Installation inst(Installation::Options{.nodeInfoBytes = -1});
    TestNode a(inst, 2);
    OpenLog(a.s.board);
    EXPECT_THROW(a.open(), ProgramExit);
    const NodeRecord me = nodeInFile(inst, 2);
    EXPECT_EQ(0, me.Active);
    // A record that was never entered would hold zero bytes here. Blanks show that the node did
    // enter and was then cleared.
    EXPECT_EQ(std::string(25, ' '), me.RealName);  // cleared, not left as the entry wrote it
    const std::string log = inst.read("DATA/MURMLOG!.2");
    EXPECT_NE(std::string::npos, log.find("Error: File Not Found.\r\n"));
    // The last "Closing Log." must end exactly at the end of the file, so nothing is logged after
    // it.
    EXPECT_EQ(log.size() - std::string("Closing Log.\r\n").size(), log.rfind("Closing Log.\r\n"));
    EXPECT_FALSE(std::filesystem::exists(inst.dir().file("RAM/MURMURIX.MSG")));
}

// A failure after the entry does not leave the node listed as active.
TEST(OpenSharedFiles, FailureAfterEntryClearsTheRecord) {
    Installation inst;
    std::filesystem::create_directories(inst.dir().file("RAM/MURMURIX.MSG"));  // cannot be opened
    TestNode a(inst, 2);
    try {
        a.open();
        FAIL() << "opening a directory as the ring must fail";
    } catch (const RunError& e) {
        // This failure is a RunError, not the ProgramExit of a missing file, and its message has
        // to name the file that could not be opened.
        EXPECT_NE(std::string::npos, std::string(e.what()).find("MURMURIX.MSG")) << e.what();
    }
    EXPECT_EQ(0, nodeInFile(inst, 2).Active);
}

// Two nodes started at the same moment on an empty installation both start, and the files
// end up initialised, with both entries in the table when locking is on.
TEST(OpenSharedFiles, TwoProcessesAtTheSameMoment) {
    for (bool locking : {true, false}) {
        // Which process gets ahead depends on timing, so the race is repeated, each round on an
        // empty installation of its own.
        for (int round = 0; round < 10; ++round) {
            SCOPED_TRACE(testing::Message() << "locking " << locking << " round " << round);
            Installation inst(Installation::Options{.maxMsg = 2000, .fileLocking = locking});
            int go[2];
            ASSERT_EQ(0, pipe(go));
            pid_t children[2];
            for (int i = 0; i < 2; ++i) {
                children[i] = fork();
                ASSERT_GE(children[i], 0);
                if (children[i] == 0) {
                    // The read below returns only when every copy of the write end is closed. A
                    // child that kept its own copy would wait forever.
                    close(go[1]);
                    char c;
                    (void)!read(go[0], &c, 1);  // both start when the parent closes the pipe
                    int code = 0;
                    try {
                        TestNode node(inst, i + 1, i == 0 ? "Ann Smith" : "Bob Jones");
                        node.open();
                    } catch (...) {
                        // A failure inside the child is not seen by the parent's test run, so any
                        // exception is turned into exit code 1, which the parent checks after
                        // waitpid.
                        code = 1;
                    }
                    // _exit ends the child here, without unwinding into the loop or running the
                    // exit handlers and buffered output it inherited from the parent.
                    _exit(code);
                }
            }
            // Closing the parent's write end is the starting signal, so it comes after both forks.
            close(go[0]);
            close(go[1]);
            for (pid_t child : children) {
                int status = 0;
                ASSERT_EQ(child, waitpid(child, &status, 0));
                EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            }
            expectInitialised(inst);
            // Without locks the second initialisation may overwrite the first entry; with
            // them the table is filled once.
            if (locking) {
                EXPECT_EQ(1, nodeInFile(inst, 1).Active);
                EXPECT_EQ(1, nodeInFile(inst, 2).Active);
            }
            // Nobody started node 3, so its record must stay free with locking on or off.
            EXPECT_EQ(0, nodeInFile(inst, 3).Active);
        }
    }
}

}  // namespace
}  // namespace mx
