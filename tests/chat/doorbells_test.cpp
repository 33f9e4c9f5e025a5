// The doorbells against the readers' rules: a record that rings none of a node's bells is one
// the node shows nothing of and does nothing about, so that not waking it for the record,
// and passing over it unread, changes nothing it shows.
#include "files/doorbells.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chat/message_handling.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "platform/file_watch.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"
#include "visit/listening.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;

const std::string kMark(1, kControlMark);

MessageRecord record(const std::string& text, int targetNode, int targetRoom, int sender = 1) {
    MessageRecord m;
    m.Text = text;
    m.SenderNode = static_cast<int16_t>(sender);
    m.SenderRoom = static_cast<int16_t>(targetRoom);
    m.SenderHandle = sender == 1 ? "Ann" : "Cat";
    m.SenderGender = 'F';
    m.TargetNode = static_cast<int16_t>(targetNode);
    m.TargetRoom = static_cast<int16_t>(targetRoom);
    return m;
}

// Every text a record can start with: a chat line, each control type this version knows,
// and one it does not.
std::vector<std::string> everyKindOfText() {
    std::vector<std::string> texts = {"hello there", "  hello after blanks", "",
                                      "SOMETHINGNEW" + kMark + "from a newer node"};
    for (int t = 0; t < static_cast<int>(Control::Unknown); ++t)
        texts.push_back(ControlText(static_cast<Control>(t), "5 an argument"));
    return texts;
}

TEST(BellsOf, EachKindOfRecordRingsTheBellsOfThoseItConcerns) {
    struct Case {
        const char* what;
        MessageRecord m;
        bool everyone;
        int room, node;
    };
    const Case cases[] = {
        {"a line to MAIN", record("hi", 0, 0), false, 0, -1},
        {"a line to room 3", record("hi", 0, 3), false, 3, -1},
        {"the first part of a wrapped line", record("hi", -1, 3), false, 3, -1},
        {"a whisper", record("psst", 4, 3), false, -1, 4},
        {"an action", record(ControlText(Control::ActionToAll, "waves"), 0, 5), false, 5, -1},
        {"a room's notice", record(ControlText(Control::RoomEnter), 0, 7), false, 7, -1},
        {"an error exit", record(ControlText(Control::ErrorOut), 0, 7), false, 7, -1},
        {"a page", record(ControlText(Control::Page, "call me"), 9, 0), false, -1, 9},
        {"DROP USER", record(ControlText(Control::DropUser), 9, 0), false, -1, 9},
        {"a broadcast", record(ControlText(Control::Broadcast, "news"), 0, 3), true, -1, -1},
        {"an evacuation", record(ControlText(Control::Evac), 0, 3), true, -1, -1},
        {"an entrance", record(ControlText(Control::Entrance), 0, 0), true, -1, -1},
        {"an exit", record(ControlText(Control::Exit), 0, 3), true, -1, -1},
        {"thrown out", record(ControlText(Control::Forced), 0, 3), true, -1, -1},
        {"an uninvitation", record(ControlText(Control::Uninvite), 4, 3), true, -1, -1},
        {"a type not known here", record("NEWTYPE" + kMark, 4, 3), true, -1, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bells b = BellsOf(c.m);
        EXPECT_EQ(c.everyone, b.everyone);
        EXPECT_EQ(c.room, b.room);
        EXPECT_EQ(c.node, b.node);
    }
}

// Bob on node 2; Ann (1) in MAIN, Cat (3) in her own room.
class Doorbells : public ::testing::Test {
protected:
    Doorbells() : bob(inst, 2, "Bob Jones", "Bob", 'M') {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        bob.enter();
        test::PutNode(bob.s, 1, "Ann", 'F', 0);
        test::PutNode(bob.s, 3, "Cat", 'M', 3);
        bob.s.ring.SkipToHead();
        bob.takeSent();
    }

    Installation inst;
    ChatNode bob;
};

TEST_F(Doorbells, ARecordThatRingsNoneOfANodesBellsChangesNothingThere) {
    int unheard = 0;
    for (int16_t myRoom : {0, 2, 3}) {
        bob.s.MyNode.Room = myRoom;
        const Listener me = ListenerOf(bob.s);
        for (const std::string& text : everyKindOfText())
            for (int target : {-1, 0, 1, 2, 3, 4})
                for (int room : {0, 2, 3})
                    for (int sender : {1, 3}) {
                        const MessageRecord m = record(text, target, room, sender);
                        if (Hears(me, BellsOf(m))) continue;
                        ++unheard;
                        SCOPED_TRACE("in room " + std::to_string(myRoom) + ": \"" + text +
                                     "\" to node " + std::to_string(target) + ", room " +
                                     std::to_string(room) + ", from " + std::to_string(sender));
                        const int32_t head = ReadMsgHead(bob.s.board);
                        const auto ignores = bob.s.caller.IgnoreTable;
                        const int32_t allowed = bob.s.time.AllowedTicks;
                        HandleMessage(bob.s, m);
                        EXPECT_EQ("", bob.takeSent());
                        EXPECT_EQ(head, ReadMsgHead(bob.s.board));  // nothing sent in answer
                        EXPECT_EQ(ignores, bob.s.caller.IgnoreTable);
                        EXPECT_EQ(allowed, bob.s.time.AllowedTicks);
                        EXPECT_EQ(myRoom, bob.s.MyNode.Room);
                        EXPECT_EQ(ChatExit::None, bob.exit());
                    }
    }
    EXPECT_GT(unheard, 300);  // most combinations concern someone else
}

TEST_F(Doorbells, AWakeReadsWhatItWasNotWokenForAndStopsAtWhatItWas) {
    Board& board = bob.s.board;
    bob.s.MyNode.Room = 3;
    AppendMessage(board, record("in MAIN", 0, 0));
    AppendMessage(board, record("whisper elsewhere", 1, 0, 3));
    AppendMessage(board, record("in room 3", 0, 3));
    AppendMessage(board, record("in MAIN again", 0, 0));
    PassOverUnheard(bob.s);
    std::optional<MessageRecord> next = bob.s.ring.ReadNextMessage();
    ASSERT_TRUE(next);
    EXPECT_EQ("in room 3", Trim(next->Text));
    PassOverUnheard(bob.s);
    EXPECT_EQ(0, bob.s.ring.MessagePending());

    // A pass reads the next record it answers, passing over the others on the way.
    AppendMessage(board, record("in MAIN", 0, 0));
    AppendMessage(board, record("to Bob", 2, 0));
    AppendMessage(board, record("in MAIN again", 0, 0));
    next = ReadNextHeard(bob.s);
    ASSERT_TRUE(next);
    EXPECT_EQ("to Bob", Trim(next->Text));
    EXPECT_FALSE(ReadNextHeard(bob.s));
    EXPECT_EQ(0, bob.s.ring.MessagePending());
}

// A node asleep in a room where nobody talks reads (and passes over) the others' records
// twice a lap, so the writers never come round to its place while it sleeps.
TEST_F(Doorbells, EveryonesBellRingsTwiceALapWhateverTheRecord) {
    Board& board = bob.s.board;
    board.Cfg.MaxMsg = 12;  // the slots 2 to 11: everyone's bell at 2 and at 7
    const std::vector<std::string> paths = BellPaths(board, Listener{3, 3, false});
    ASSERT_EQ("EVERYONE.BEL", paths.front().substr(paths.front().rfind('/') + 1));
    FileWatch everyone;
    everyone.Add(paths.front());
    everyone.Drain();
    std::vector<int32_t> rungAt, lapMarks;
    for (int i = 0; i < 20; ++i) {  // two laps, from wherever the head is
        const int32_t head = ReadMsgHead(board);
        const int32_t slot = head >= board.Cfg.MaxMsg ? 2 : head;
        if (slot == 2 || slot == 7) lapMarks.push_back(slot);
        AppendMessage(board, record("in MAIN", 0, 0));
        if (everyone.Drain().changed) rungAt.push_back(slot);
    }
    EXPECT_EQ(4u, lapMarks.size());
    EXPECT_EQ(lapMarks, rungAt);
}

TEST_F(Doorbells, TheVisitWatchesTheBellsOfWhereItIsAndTheRingWhileDebugging) {
    auto names = [&] {
        std::vector<std::string> out;
        for (const std::string& p : bob.platform.watched) out.push_back(p.substr(p.rfind('/') + 1));
        return out;
    };
    bob.pass();
    EXPECT_EQ((std::vector<std::string>{"EVERYONE.BEL", "ROOM000.BEL", "NODE002.BEL"}), names());
    bob.type("/join\r");
    while (bob.hasWork()) bob.pass();
    EXPECT_EQ(2, bob.s.MyNode.Room);
    EXPECT_EQ((std::vector<std::string>{"EVERYONE.BEL", "ROOM002.BEL", "NODE002.BEL"}), names());
    bob.s.caller.DebugMode = true;
    bob.pass();
    EXPECT_EQ(std::vector<std::string>{"MURMURIX.MSG"}, names());
}

}  // namespace
}  // namespace mx
