/*
 * Checks what a caller's terminal shows, and what else changes, when one message record reaches
 * HandleMessage. Records are built in memory and passed straight to the handler, so the ring holds
 * only what Bob's own node writes in answer. Most tests compare the terminal lines for a single
 * message; the others also look at the ignore table, the time allowance, the room, the exit state
 * and the ring. Bob's state lasts through a whole test, so the tests set it again before a case
 * that depends on it.
 */
#include "chat/message_handling.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "ground/errors.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using test::VtermScreen;

// The mark sits directly behind the type word and the argument follows it, as in "PAGE", mark,
// "come here". The same word without the mark would be a plain chat line.
const std::string kMark(1, kControlMark);

// The receiver is Bob on node 2; Ann (1, F), Cat (3) and Dan (4) are in the node table.
class MessageHandling : public ::testing::Test {
protected:
    MessageHandling() : bob(inst, 2, "Bob Jones", "Bob", 'M') {}

    // Bob enters first, because entering writes his own ENTRANCE to the ring and paints his
    // screen. The drain at the end removes both, so a test that counts records starts from none.
    void SetUp() override {
        MX_REQUIRE_VTERM();
        bob.enter();
        putNode(1, "Ann", 'F', 0);
        // Cat's room has the same number as her node. That is how a line from room 3 can be shown
        // with her handle as the room's owner.
        putNode(3, "Cat", 'M', 3);
        putNode(4, "Dan", 'M', 0);
        drain();
    }

    // Skips what is in the ring and on the screen so far.
    void drain() {
        // With the read position at the head, the next ring() returns only records written from
        // here on.
        bob.s.ring.MoveTo(ReadMsgHead(bob.s.board));
        bob.takeSent();
    }

    // Target 0 addresses the whole room, -1 marks the first part of a wrapped line, and a positive
    // number is a single node. The one room argument fills both the sender's and the target's
    // room.
    static MessageRecord from(int sender, const std::string& text, int target = 0,
                              int targetRoom = 0) {
        MessageRecord m;
        m.Text = text;
        m.SenderNode = static_cast<int16_t>(sender);
        m.SenderRoom = static_cast<int16_t>(targetRoom);
        static const char* handles[] = {"", "Ann", "Bob", "Cat", "Dan"};
        // The empty first entry only shifts the table so that a node number is its own index.
        // Numbers outside 1 to 4, including 0 and negatives, never index it and get "Ghost".
        m.SenderHandle = sender >= 1 && sender <= 4 ? handles[sender] : "Ghost";
        m.SenderGender = sender == 1 ? 'F' : 'M';
        m.TargetNode = static_cast<int16_t>(target);
        m.TargetRoom = static_cast<int16_t>(targetRoom);
        return m;
    }

    // The lines the caller's terminal shows for one message.
    std::vector<std::string> shown(const MessageRecord& m) {
        // Output left from an earlier step is thrown away first, so the result belongs to this
        // message alone.
        bob.takeSent();
        HandleMessage(bob.s, m);
        return test::ScreenLines(bob.takeSent());
    }

    // Reading moves Bob's position on, so each call returns only what was written since the one
    // before. A second call with nothing new is empty.
    std::vector<MessageRecord> ring() { return test::ReadRing(bob.s); }
    void putNode(int n, const std::string& handle, char gender, int16_t room) {
        test::PutNode(bob.s, n, handle, gender, room);
    }

    Installation inst;
    ChatNode bob;
};

using Lines = std::vector<std::string>;

TEST_F(MessageHandling, ChatLinesAndWhispers) {
    struct Case {
        const char* what;
        MessageRecord m;
        bool debug;
        int16_t myRoom;
        Lines want;
    };
    // Of these 80 characters the first 68 are shown. All of them are x, so a single y in the
    // output would mean the cut came too late.
    const std::string long80 = std::string(70, 'x') + "yyyyyyyyyy";
    // A sender of 0 or below is dropped without a word, but one beyond the table, such as 900, is
    // shown with the handle its record carries. A target beyond the table, such as 300, has no
    // handle to look up, so the debugging line leaves the name empty.
    const Case cases[] = {
        {"a line to my room", from(1, "hello"), false, 0, {"[49]Annhello"}},
        {"the first part of a wrapped line", from(1, "hello", -1), false, 0, {"[49]Annhello[59]"}},
        {"a line to another room", from(1, "hello", 0, 3), false, 0, {}},
        {"... shown behind the owner when debugging",
         from(1, "hello", 0, 3),
         true,
         0,
         {"[68]Cat[49]Annhello"}},
        {"... and a MAIN line without prefix", from(1, "hello", 0, 0), true, 3, {"[49]Annhello"}},
        {"my own line", from(2, "hello"), false, 0, {}},
        {"my own line when debugging", from(2, "hello"), true, 0, {"[49]Bobhello"}},
        {"a whisper to me", from(1, "psst  ", 2), false, 0, {"[50]Annpsst"}},
        {"a whisper to another", from(1, "psst", 4), false, 0, {}},
        {"... seen when debugging", from(1, "psst", 4), true, 0, {"[49]Ann[69]Danpsst"}},
        {"a whisper to an unknown node, debugging",
         from(1, "psst", 300),
         true,
         0,
         {"[49]Ann[69]psst"}},
        {"a line cut to 68 characters",
         from(1, long80),
         false,
         0,
         {"[49]Ann" + long80.substr(0, 68)}},
        {"a line of spaces", from(1, "     "), false, 0, {}},
        {"a sender 0", from(0, "hello"), false, 0, {}},
        {"a negative sender", from(-3, "hello"), false, 0, {}},
        {"a sender beyond the table", from(900, "hello"), false, 0, {"[49]Ghosthello"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Debug mode and room stay on Bob from case to case, so both are set every time.
        bob.s.caller.DebugMode = c.debug;
        bob.s.MyNode.Room = c.myRoom;
        EXPECT_EQ(c.want, shown(c.m));
    }
}

TEST_F(MessageHandling, FemaleSendersWithGenderColours) {
    // The setting changes only the lines of female senders: Ann's room line takes text 64 instead
    // of 49, her whisper 65 instead of 50, and her name 38 instead of 39. Cat is male here and
    // keeps 49.
    bob.s.board.Cfg.GenderColor = 1;
    EXPECT_EQ(Lines{"[64]Annhi"}, shown(from(1, "hi")));
    EXPECT_EQ(Lines{"[65]Annhi"}, shown(from(1, "hi", 2)));
    EXPECT_EQ(Lines{"[49]Cathi"}, shown(from(3, "hi")));
    EXPECT_EQ(Lines{"[46][38]Ann"}, shown(from(1, "ENTRANCE" + kMark)));
}

TEST_F(MessageHandling, Notices) {
    struct Case {
        const char* what;
        MessageRecord m;
        bool debug;
        Lines want;
    };
    // An IDCHANGE argument is the old handle padded to 16 characters with the new one behind it,
    // and both are shown without the padding. A1 is seen by the room, A2 only by its target, and
    // A3 by the others but not the target, unless he is debugging. ERROROUT is shown even when it
    // is Bob's own, while his own ENTRANCE needs debug mode.
    const Case cases[] = {
        {"AWAKE to me", from(3, "AWAKE" + kMark, 2), false, {"AWAKE RESPONSE FROM #3"}},
        {"AWAKE to another", from(3, "AWAKE" + kMark, 4), true, {}},
        {"INVITE to me", from(1, "INVITE" + kMark, 2), false, {"[244][39]Ann", "[195][39]Ann"}},
        {"INVITE to another", from(1, "INVITE" + kMark, 4), false, {}},
        {"UNINVITE of another", from(1, "UNINVITE" + kMark, 3, 1), false, {"[194][39]Cat"}},
        {"UNINVITE of a number beyond the table", from(1, "UNINVITE" + kMark, 77, 1), false, {}},
        {"IGNORE", from(1, "IGNORE" + kMark, 2), false, {"[168][39]Ann"}},
        {"UNIGNORE", from(1, "UNIGNORE" + kMark, 2), false, {"[170][39]Ann"}},
        {"IGNORE of another", from(1, "IGNORE" + kMark, 3), false, {}},
        {"BROADCAST from another room",
         from(1, "BROADCAST" + kMark + "  all out  ", 0, 3),
         false,
         {"[67]", "[66]all out", "[67]"}},
        {"PAGE to me", from(1, "PAGE" + kMark + "come here", 2), false, {"[159][39]Anncome here"}},
        {"PAGE between others, debugging",
         from(1, "PAGE" + kMark + "x", 3),
         true,
         {"[161][39]Cat[39]Ann[160]x"}},
        {"PAGE between others", from(1, "PAGE" + kMark + "x", 3), false, {}},
        {"FORCED from another room", from(3, "FORCED" + kMark, 0, 3), false, {"[39][100]Cat"}},
        {"REMOVE USER to another", from(3, "REMOVE USER" + kMark, 4), false, {}},
        {"DROP USER to another", from(3, "DROP USER" + kMark, 4), false, {}},
        {"IDCHANGE",
         from(1, "IDCHANGE" + kMark + PadTo("Ann", 16) + "Annie"),
         false,
         {"[31]AnnAnnie[32]"}},
        {"IDCHANGE of my own", from(2, "IDCHANGE" + kMark + PadTo("Bob", 16) + "Bobby"), false, {}},
        {"NEWUSER from another room", from(1, "NEWUSER" + kMark, 0, 3), false, {"[77]Ann"}},
        {"ERROROUT", from(1, "ERROROUT" + kMark), false, {"[153][39]Ann"}},
        {"ERROROUT of my own", from(2, "ERROROUT" + kMark), false, {"[153][39]Bob"}},
        {"ERROROUT in another room", from(3, "ERROROUT" + kMark, 0, 3), false, {}},
        {"ERROROUT in another room, debugging",
         from(3, "ERROROUT" + kMark, 0, 3),
         true,
         {"[68]Cat[153][39]Cat"}},
        {"ENTRANCE", from(1, "ENTRANCE" + kMark), false, {"[46][39]Ann"}},
        {"EXIT", from(1, "EXIT" + kMark), false, {"[47][39]Ann"}},
        {"OUTOFTIME", from(1, "OUTOFTIME" + kMark), false, {"[99][39]Ann"}},
        {"NO CARRIER", from(1, "NO CARRIER" + kMark), false, {"[48][39]Ann"}},
        {"ROOMENTER", from(1, "ROOMENTER" + kMark), false, {"[150][39]Ann"}},
        {"ROOMEXIT", from(1, "ROOMEXIT" + kMark), false, {"[151][39]Ann"}},
        {"ROOMLOCK", from(1, "ROOMLOCK" + kMark), false, {"[134]"}},
        {"ROOMUNLOCK", from(1, "ROOMUNLOCK" + kMark), false, {"[135]"}},
        {"CONFIG", from(1, "CONFIG" + kMark), false, {"[246][39]Ann"}},
        {"RETURNCONFIG", from(1, "RETURNCONFIG" + kMark), false, {"[248][39]Ann"}},
        {"ROOMENTER of another room", from(3, "ROOMENTER" + kMark, 0, 3), false, {}},
        {"ROOMENTER of another room, debugging",
         from(3, "ROOMENTER" + kMark, 0, 3),
         true,
         {"[68]Cat[150][39]Cat"}},
        {"my own ENTRANCE", from(2, "ENTRANCE" + kMark), false, {}},
        {"my own ENTRANCE, debugging", from(2, "ENTRANCE" + kMark), true, {"[46][39]Bob"}},
        {"A1", from(1, "A1" + kMark + "Ann waves."), false, {"[39]Ann waves."}},
        {"A2 to me", from(1, "A2" + kMark + "Ann hugs you.", 2), false, {"[39]Ann hugs you."}},
        {"A2 to another", from(1, "A2" + kMark + "Ann hugs you.", 4), false, {}},
        {"A3 to another", from(1, "A3" + kMark + "Ann hugs Dan.", 4), false, {"[39]Ann hugs Dan."}},
        {"A3 to me", from(1, "A3" + kMark + "Ann hugs Bob.", 2), false, {}},
        {"A3 to me, debugging",
         from(1, "A3" + kMark + "Ann hugs Bob.", 2),
         true,
         {"[39]Ann hugs Bob."}},
        {"a type outside the vocabulary", from(1, "FROBNICATE" + kMark + "x"), false, {}},
        {"an empty type", from(1, kMark + "x"), false, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        bob.s.caller.DebugMode = c.debug;
        bob.s.MyNode.Room = 0;
        EXPECT_EQ(c.want, shown(c.m));
        // No notice may end the visit. This matters most for REMOVE USER and DROP USER, which are
        // addressed to another node here.
        EXPECT_EQ(ChatExit::None, bob.exit());
    }
}

TEST_F(MessageHandling, IgnoredNodesAreHeardAgainAfterTheyComeAndGo) {
    struct Case {
        std::string type;
        bool hearsAgain;
    };
    // Types that tell of a caller arriving or leaving clear the ignore entry, since the node may
    // next belong to someone else. Moving between rooms or opening the configuration keeps the
    // same caller, so the entry stays.
    const Case cases[] = {{"FORCED", true},     {"NEWUSER", true},   {"ENTRANCE", true},
                          {"EXIT", true},       {"OUTOFTIME", true}, {"NO CARRIER", true},
                          {"ROOMENTER", false}, {"CONFIG", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        // Set again for each case, because the one before may have cleared it. The two lines that
        // follow prove that chat and pages really are silenced before the type under test arrives.
        bob.s.caller.IgnoreTable[1] = 1;
        EXPECT_EQ(Lines{}, shown(from(1, "hello")));
        EXPECT_EQ(Lines{}, shown(from(1, "PAGE" + kMark + "hi", 2)));
        shown(from(1, c.type + kMark));
        EXPECT_EQ(c.hearsAgain ? 0 : 1, bob.s.caller.IgnoreTable[1]);
    }
    // Unknown senders index nothing and are never taken for ignored ones.
    bob.s.caller.IgnoreTable.fill(1);
    // All entries but Bob's own are set, so an ENTRANCE from a bad number that wrongly cleared
    // Ann's entry would show up as a 0 in the check at the end.
    bob.s.caller.IgnoreTable[2] = 0;
    for (int sender : {0, -1, 255, 256, 32767}) {
        SCOPED_TRACE(sender);
        shown(from(sender, "ENTRANCE" + kMark));
    }
    EXPECT_EQ(1, bob.s.caller.IgnoreTable[1]);
}

TEST_F(MessageHandling, HailIsAnsweredWithAwake) {
    EXPECT_EQ(Lines{}, shown(from(3, "HAIL" + kMark, 2, 3)));
    std::vector<MessageRecord> sent = ring();
    ASSERT_EQ(1u, sent.size());
    // Six characters are the five letters of AWAKE and the mark, which leaves out whatever follows
    // in the text field.
    EXPECT_EQ("AWAKE" + kMark, sent[0].Text.substr(0, 6));
    EXPECT_EQ(3, sent[0].TargetNode);
    EXPECT_EQ(3, sent[0].TargetRoom);
    EXPECT_EQ(2, sent[0].SenderNode);
    // A HAIL for another node is not answered.
    shown(from(3, "HAIL" + kMark, 4));
    // The AWAKE above was already read by the first ring(), so an empty result means this HAIL
    // added nothing.
    EXPECT_TRUE(ring().empty());
}

TEST_F(MessageHandling, GiveTimeAddsMinutesAndWarnsAgain) {
    // Two minutes left, the warning given already.
    bob.s.time.StartTick = bob.ticks();
    // A minute counts as 1092 ticks. The gift of five adds 5460 to these 2184, which makes 7644 or
    // seven minutes, so the warning is not due and its flag ends up clear.
    bob.s.time.AllowedTicks = 2 * 1092;
    bob.s.time.TimeWarned = true;
    EXPECT_EQ(Lines{"[143]5Ann[144]"}, shown(from(1, "GIVETIME" + kMark + "5", 2)));
    EXPECT_EQ(2 * 1092 + 5460, bob.s.time.AllowedTicks);
    EXPECT_FALSE(bob.s.time.TimeWarned);

    // Any gift, even of nothing (text that is no number), lets the warning come again; the
    // next check then gives it at once when fewer than five minutes are still left.
    bob.s.time.AllowedTicks = 1092;
    bob.s.time.TimeWarned = true;
    EXPECT_EQ(Lines{"[143]0Ann[144]"}, shown(from(1, "GIVETIME" + kMark + "lots", 2)));
    EXPECT_EQ(1092, bob.s.time.AllowedTicks);
    EXPECT_FALSE(bob.s.time.TimeWarned);
    bob.takeSent();
    // The bell count runs on over the whole test, so the check below compares against this
    // starting value.
    int bells = bob.screen().Bells();
    shown(from(1, "GIVETIME" + kMark + "1.5", 2));
    // 1.5 minutes are 1638 ticks, which makes 2730 in all, or two and a half minutes. That is
    // still under five, so the warning has to come again within this call, with one bell.
    EXPECT_EQ(1092 + 1638, bob.s.time.AllowedTicks);
    EXPECT_TRUE(bob.s.time.TimeWarned);
    EXPECT_EQ(bells + 1, bob.screen().Bells());

    // Absurd amounts from a damaged ring do not wrap the allowance around.
    shown(from(1, "GIVETIME" + kMark + "99999999999", 2));
    // The minutes alone are already more than 32 bits can hold, so the sum stops at the largest
    // value instead of turning negative and ending the visit.
    EXPECT_EQ(INT32_MAX, bob.s.time.AllowedTicks);
    // A gift for another node changes nothing here.
    bob.s.time.AllowedTicks = 1092;
    EXPECT_EQ(Lines{}, shown(from(1, "GIVETIME" + kMark + "5", 3)));
    EXPECT_EQ(1092, bob.s.time.AllowedTicks);
}

TEST_F(MessageHandling, UninviteSendsMeBackToMain) {
    // Ann has to be in room 1, the room of her own number, to be the owner who turns Bob out of
    // it.
    putNode(1, "Ann", 'F', 1);
    bob.s.MyNode.Room = 1;
    Lines lines = shown(from(1, "UNINVITE" + kMark, 2, 1));
    ASSERT_FALSE(lines.empty());
    // Only the first line is compared, because the move back to MAIN may print more behind it.
    EXPECT_EQ("[193][39]Ann", lines[0]);
    EXPECT_EQ(0, bob.s.MyNode.Room);
}

TEST_F(MessageHandling, OrdersThatEndTheVisit) {
    // REMOVE USER: the caller is told, FORCED goes to the room, then the normal way out.
    EXPECT_EQ(Lines{"[249]"}, shown(from(3, "REMOVE USER" + kMark, 2)));
    EXPECT_EQ(ChatExit::Removed, bob.exit());
    std::vector<MessageRecord> sent = ring();
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("FORCED" + kMark, sent[0].Text.substr(0, 7));
    EXPECT_EQ(0, sent[0].TargetNode);

    // The exit state stays set once an order has been obeyed, so it is cleared to show that the
    // next order sets it by itself.
    bob.s.chat.exit = ChatExit::None;
    Lines lines = shown(from(1, "EVAC" + kMark));
    EXPECT_EQ(Lines{"[251]"}, lines);
    EXPECT_EQ(ChatExit::Evac, bob.exit());

    // DROP USER: FORCED, then the clean abort; the caller is hung up unless local.
    bob.s.chat.exit = ChatExit::None;
    // The visit starts out local, and a local caller has no line to hang up, so the port would
    // record nothing.
    bob.s.switches.LocalMode = false;
    try {
        // HandleMessage is called directly because the exception would leave shown() before it
        // could return the output. What was printed is fetched after the catch.
        HandleMessage(bob.s, from(3, "DROP USER" + kMark, 2));
        ADD_FAILURE() << "DROP USER did not abort";
    } catch (const RunError& e) {
        EXPECT_EQ(kErrAbort, e.code);
    }
    EXPECT_EQ("01", bob.platform.fakePort.dtrLog);
    // Told before the line drops.
    EXPECT_EQ(Lines{"[250]"}, test::ScreenLines(bob.takeSent()));
    sent = ring();
    // The ring was last read after REMOVE USER, so a single record here also shows that EVAC sent
    // nothing of its own.
    ASSERT_EQ(1u, sent.size());
    EXPECT_EQ("FORCED" + kMark, sent[0].Text.substr(0, 7));
}

}  // namespace
}  // namespace mx
