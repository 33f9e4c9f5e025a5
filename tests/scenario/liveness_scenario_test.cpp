// Nodes whose process ended without the way out: the others clear them once, tell their
// callers once, and never touch a node whose process still runs.  A process ends here by
// closing its liveness file (what the kernel does when the process dies, however it dies);
// the race of several clearers runs in separate processes.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <array>
#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using test::Settle;
using test::TestNode;

Installation::Options withBoardFile() {
    Installation::Options o;
    o.nodeInfoBytes = test::NodeInfoSize(4);
    return o;
}

std::string text(const Installation& inst, std::string_view file) { return inst.read(file); }

// The messages of the ring that tell of a lost connection, by sender.
std::vector<MessageRecord> noCarriers(Session& reader) {
    std::vector<MessageRecord> found;
    for (const MessageRecord& m : test::ReadRing(reader))
        if (Trim(m.Text) == ControlText(Control::NoCarrier)) found.push_back(m);
    return found;
}

void putBoardBytes(const Installation& inst, int n, std::array<char, 3> bytes) {
    std::string board = inst.read("BOARD/NODEINFO.DAT");
    for (int k = 0; k < 3; ++k)
        board[static_cast<size_t>(test::NodeInfoOffset(n, 12 + k))] = bytes[k];
    inst.write("BOARD/NODEINFO.DAT", board);
}

std::array<char, 3> boardBytes(const Installation& inst, int n) {
    const std::string board = inst.read("BOARD/NODEINFO.DAT");
    std::array<char, 3> b{};
    for (int k = 0; k < 3; ++k) b[k] = board[static_cast<size_t>(test::NodeInfoOffset(n, 12 + k))];
    return b;
}

// Ann, Bob and Cat in the chat; Cat has her own room open, and Bob is in it with her.
class LivenessScenario : public ::testing::Test {
protected:
    LivenessScenario()
        : inst(withBoardFile()),
          ann(inst, 1, "Ann Smith", "Ann", 'F'),
          bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock()),
          cat(inst, 3, "Cat Brown", "Cat", 'F', ann.clock()) {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        putBoardBytes(inst, 3, {3, 0, 2});  // the board's own bytes for node 3
        for (ChatNode* n : {&ann, &bob, &cat}) n->enter();
        settle();
        cat.type("/j\r");
        settle();
        bob.type("/j cat\r");
        settle();
        ASSERT_EQ(1, roomActive(3));
        ASSERT_EQ(3, node(2).Room);
    }

    void settle() { Settle({&ann, &bob, &cat}); }
    int roomActive(int n) {
        RoomRecord r;
        r = ReadRoom(ann.s.board, n);
        return r.Active;
    }
    NodeRecord node(int n) {
        NodeRecord r;
        r = ReadNode(ann.s.board, n);
        return r;
    }
    // Cat's process dies in the middle of writing her own record: the busy byte stays.
    void catDiesMidWrite() {
        const uint8_t busy = 1;
        WriteShared(cat.s.board, cat.s.board.files.nodes, 2 * 64,
                    std::span<const uint8_t>(&busy, 1));
        cat.s.board.files.liveness.Close();
    }

    Installation inst;
    ChatNode ann, bob, cat;
};

TEST_F(LivenessScenario, ANodeWhoseProcessEndedIsClearedOnceAndAnnouncedOnce) {
    EXPECT_EQ((std::array<char, 3>{3, 3, 6}), boardBytes(inst, 3));  // Cat in the chat
    catDiesMidWrite();
    // Both others learn of the end at once and both look.
    ann.platform.fileClosed = true;
    bob.platform.fileClosed = true;
    ann.pass();
    bob.pass();
    settle();

    const NodeRecord left = node(3);
    EXPECT_EQ(0, left.Active);
    EXPECT_EQ(0, left.Busy);  // the stale busy byte goes with the record
    EXPECT_EQ(0, roomActive(3));
    EXPECT_EQ((std::array<char, 3>{3, 0, 2}), boardBytes(inst, 3));  // as the board had them
    // Told once, in her room, as her own carrier loss would have told it.
    EXPECT_EQ(1, bob.screen().CountLines("[48][39]Cat")) << bob.screen().HistoryText();
    EXPECT_EQ(0, ann.screen().CountLines("[48][39]Cat")) << ann.screen().HistoryText();
    // Her room is closed: Bob is back in MAIN at his next room check.
    bob.clock()->Advance(200);
    bob.pass();
    EXPECT_EQ(0, node(2).Room);
    TestNode reader(inst, 4);
    reader.open();
    reader.s.ring.MoveTo(2);  // the whole ring
    const std::vector<MessageRecord> told = noCarriers(reader.s);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(3, told[0].SenderNode);
    EXPECT_EQ("Cat", Trim(told[0].SenderHandle));
    EXPECT_EQ(3, told[0].TargetRoom);  // her room, where she was
    const std::string logs = text(inst, "DATA/MURMLOG!.1") + text(inst, "DATA/MURMLOG!.2");
    EXPECT_NE(std::string::npos,
              logs.find("Node 3 (Cat) ended without leaving the chat; its records are cleared."));
}

// A node whose process runs is never cleared, however often and by whom it is looked at: a
// process that is stopped or slow holds its lock all the same.
TEST_F(LivenessScenario, ANodeWhoseProcessRunsIsNeverCleared) {
    for (int round = 0; round < 3; ++round) {
        ann.platform.fileClosed = true;
        ann.pass();
        ann.clock()->Advance(200);  // past a room check
        ann.pass();
        bob.pass();
    }
    EXPECT_EQ(1, node(3).Active);
    EXPECT_EQ(1, roomActive(3));
    EXPECT_EQ(0, bob.screen().CountLines("[48][39]Cat"));
}

// The first look can come before the kernel drops the lock of a process that has just ended;
// the looks that follow it find the node.
TEST_F(LivenessScenario, TheLooksAfterACloseFindALockDroppedLate) {
    SharedFile lateLock;
    lateLock.Open(cat.s.board.files.liveness.Path(), OpenMode::ReadWrite);
    catDiesMidWrite();
    ASSERT_TRUE(lateLock.TryLock(LivenessOffset(3), 1));  // still held for a moment
    ann.platform.fileClosed = true;
    ann.pass();
    EXPECT_EQ(1, node(3).Active);
    lateLock.Close();
    ann.clock()->Advance(3);
    ann.pass();
    EXPECT_EQ(0, node(3).Active);
}

// A start on a number whose process still runs is refused without touching it; once that
// process has ended, the number is taken and what it left is cleared and announced.
TEST(LivenessStart, ANumberInUseIsRefusedAndANumberLeftBehindIsTaken) {
    Installation inst;
    TestNode first(inst, 2, "Ann Smith");
    OpenLog(first.s.board);
    first.open();
    NodeRecord mine = first.s.MyNode;
    NoteVisitState(first.s.board, VisitState::InChat);
    TestNode watcher(inst, 1, "Bob Jones");
    watcher.open();

    TestNode second(inst, 2, "Zed Other");
    OpenLog(second.s.board);
    EXPECT_THROW(second.open(), ProgramExit);
    NodeRecord now;
    now = ReadNode(watcher.s.board, 2);
    EXPECT_EQ(1, now.Active);
    EXPECT_EQ(Trim(mine.RealName), Trim(now.RealName));  // the first one's record, untouched
    // A local caller (these nodes are) reads why on the local screen; the log has it too.
    EXPECT_NE(std::string::npos, second.platform.model.Text().find("the node is in use"));
    EXPECT_NE(std::string::npos, inst.read("DATA/MURMLOG!.2").find("the node is in use"));
    EXPECT_TRUE(noCarriers(watcher.s).empty());

    first.s.board.files.liveness.Close();  // the first process ends without its way out
    TestNode third(inst, 2, "Cid Miller");
    OpenLog(third.s.board);
    EXPECT_NO_THROW(third.open());
    now = ReadNode(watcher.s.board, 2);
    EXPECT_EQ(1, now.Active);
    EXPECT_TRUE(third.s.board.files.LivenessOn);
    const std::vector<MessageRecord> told = noCarriers(watcher.s);
    ASSERT_EQ(1u, told.size());
    EXPECT_EQ(Trim(mine.Handle), Trim(told[0].SenderHandle));
    EXPECT_NE(std::string::npos,
              inst.read("DATA/MURMLOG!.2").find("was left in the chat by a run that ended"));
}

// However many nodes notice a dead one at the same moment, one clears it and one notice goes
// out.  Separate processes race for it, many times over.
TEST(LivenessRace, OneOfManyProcessesClearsADeadNode) {
    constexpr int kClearers = 6;
    constexpr int kDead = 8;
    for (int round = 0; round < 10; ++round) {
        SCOPED_TRACE(round);
        Installation inst(Installation::Options{.maxNodes = 8, .maxMsg = 200});
        {
            // A node that entered the chat, then died: its record stays, its lock is gone.
            TestNode dead(inst, kDead, "Dee Dead");
            dead.open();
            NoteVisitState(dead.s.board, VisitState::InChat);
        }
        // go: all look at once; done: all stay alive until every one has looked.
        int go[2], done[2], counts[2];
        ASSERT_EQ(0, pipe(go));
        ASSERT_EQ(0, pipe(done));
        ASSERT_EQ(0, pipe(counts));
        std::vector<pid_t> children;
        for (int i = 1; i <= kClearers; ++i) {
            pid_t child = fork();
            ASSERT_GE(child, 0);
            if (child == 0) {
                close(go[1]);
                close(done[1]);
                TestNode me(inst, i, "Clearer " + Dec(i));
                int cleared = -1;
                try {
                    me.open();
                    char c;
                    (void)!read(go[0], &c, 1);  // all at once when the parent closes the pipe
                    cleared = ClearDeadNodes(me.s.board);
                } catch (...) {
                }
                const char answer = static_cast<char>('0' + cleared);
                (void)!write(counts[1], &answer, 1);
                char c;
                (void)!read(done[0], &c, 1);
                _exit(cleared < 0 ? 1 : 0);
            }
            children.push_back(child);
        }
        close(go[0]);
        close(done[0]);
        close(counts[1]);
        close(go[1]);
        int total = 0;
        char answer;
        for (int i = 0; i < kClearers && read(counts[0], &answer, 1) == 1; ++i)
            total += answer - '0';
        close(done[1]);
        for (pid_t child : children) {
            int status = 0;
            ASSERT_EQ(child, waitpid(child, &status, 0));
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        }
        close(counts[0]);
        EXPECT_EQ(1, total);
        TestNode reader(inst, 7, "Rea Der");
        reader.open();
        reader.s.ring.MoveTo(2);
        EXPECT_EQ(1u, noCarriers(reader.s).size());
        NodeRecord r;
        r = ReadNode(reader.s.board, kDead);
        EXPECT_EQ(0, r.Active);
    }
}

}  // namespace
}  // namespace mx
