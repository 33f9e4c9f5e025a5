// A caller's node and the chat-network link take a node number by one routine: whatever the
// number holds, both take it or both refuse it, and both clear what a process that is gone
// left there.
#include "files/node_entry.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "ground/errors.h"
#include "link/link_node.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::Installation;
using test::TestBoard;
using test::TestNode;

// What node 3 holds when a program comes to take it.
enum class Left {
    Free,        // never used
    Running,     // a caller whose process runs (it holds the alive lock)
    Gone,        // a caller in the chat whose process ended without its way out
    GoneMidway,  // the same, ended in the middle of writing its record (busy byte set)
};

constexpr int kNode = 3;

// An installation where node 3 was left as `left`; `holder` keeps a running caller alive.
void leave(const Installation& inst, Left left, std::unique_ptr<TestNode>& holder) {
    if (left == Left::Free) return;
    holder = std::make_unique<TestNode>(inst, kNode, "Old Caller");
    holder->open();
    NoteVisitState(holder->s.board, VisitState::InChat);
    RoomRecord room = ReadRoom(holder->s.board, kNode);
    room.Active = 1;
    WriteRoom(holder->s.board, kNode, room);
    if (left == Left::GoneMidway) {
        std::string table = inst.read("RAM/MURMURIX.DTA");
        table[(kNode - 1) * 64] = 1;  // the busy byte of its record
        inst.write("RAM/MURMURIX.DTA", table);
    }
    // A process that ends closes its files, and the kernel drops its locks with them.
    if (left != Left::Running) holder->s.board.files.liveness.Close();
}

// Takes node 3 as a caller's start does; true when it was taken.
bool callerTakes(const Installation& inst) {
    TestNode caller(inst, kNode, "New Caller");
    try {
        caller.open();
    } catch (const ProgramExit&) {
        return false;
    }
    return true;
}

// Takes node 3 as the link does; true when it was taken.
bool linkTakes(const Installation& inst) {
    TestBoard link(inst);
    OpenLinkFiles(link.board);
    return EnterLinkNode(link.board, kNode, "#mx").empty();
}

TEST(TakeNode, TheCallersNodeAndTheLinkTakeAndRefuseTheSameRecords) {
    struct Case {
        Left left;
        bool taken;
    };
    const Case cases[] = {
        {Left::Free, true},
        {Left::Running, false},
        {Left::Gone, true},
        {Left::GoneMidway, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.left));
        for (bool (*take)(const Installation&) : {callerTakes, linkTakes}) {
            Installation inst;
            std::unique_ptr<TestNode> holder;
            leave(inst, c.left, holder);
            TestNode watcher(inst, 1, "Watching Caller");
            watcher.open();
            watcher.s.ring.SkipToHead();
            const NodeBytes before = Encode(ReadNodeAsIs(watcher.s.board, kNode));

            EXPECT_EQ(c.taken, take(inst));
            const NodeBytes now = Encode(ReadNode(watcher.s.board, kNode));
            if (c.left == Left::Running) {
                // Untouched: the running caller's record, room and all.
                EXPECT_EQ(before, now);
                EXPECT_TRUE(ReadRoom(watcher.s.board, kNode).IsOpen());
                continue;
            }
            // Taken: the old room is closed, and a caller who was in the chat is announced as
            // gone once.
            EXPECT_FALSE(ReadRoom(watcher.s.board, kNode).IsOpen());
            int told = 0;
            while (const auto m = watcher.s.ring.ReadNextMessage())
                if (Trim(m->Text) == ControlText(Control::NoCarrier)) ++told;
            EXPECT_EQ(c.left == Left::Free ? 0 : 1, told);
        }
    }
}

}  // namespace
}  // namespace mx
