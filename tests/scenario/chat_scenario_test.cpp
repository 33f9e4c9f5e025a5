// Several callers on one installation, their chat loops stepped pass by pass under one clock.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "chat/chat_loop.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "support/chat_node.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using test::Settle;

Installation::Options sysopAnn() {
    Installation::Options o;
    o.sysops = {"ann smith"};
    return o;
}

// Ann (node 1, a sysop), Bob (2) and Cat (3) in the chat.
class ChatScenario : public ::testing::Test {
protected:
    ChatScenario()
        : inst(sysopAnn()),
          ann(inst, 1, "Ann Smith", "Ann", 'F'),
          bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock()),
          cat(inst, 3, "Cat Brown", "Cat", 'M', ann.clock()) {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        for (ChatNode* n : {&ann, &bob, &cat}) n->enter();
        settle();
    }

    void settle() { Settle({&ann, &bob, &cat}); }
    void say(ChatNode& n, const std::string& keys) {
        n.type(keys);
        settle();
    }

    Installation inst;
    ChatNode ann, bob, cat;
};

TEST_F(ChatScenario, ArrivalsAreAnnouncedToThoseAlreadyThere) {
    // Ann came first, Cat last: each sees who came after it, nobody sees its own arrival.
    EXPECT_TRUE(ann.screen().Contains("[46][39]Bob"));
    EXPECT_TRUE(ann.screen().Contains("[46][39]Cat"));
    EXPECT_TRUE(bob.screen().Contains("[46][39]Cat"));
    EXPECT_FALSE(bob.screen().Contains("[46][39]Ann"));
    EXPECT_FALSE(cat.screen().Contains("[46]"));
    EXPECT_FALSE(ann.screen().Contains("[46][39]Ann"));
}

TEST_F(ChatScenario, ALineReachesOnlyTheNodesInItsRoom) {
    say(cat, "/j\r");  // Cat opens her own room
    ASSERT_EQ(3, cat.s.MyNode.Room);
    say(ann, "hello\r");
    EXPECT_TRUE(bob.screen().Contains("[49]Annhello"));
    EXPECT_FALSE(cat.screen().Contains("Annhello"));
    EXPECT_FALSE(ann.screen().Contains("[49]Annhello"));
    EXPECT_TRUE(ann.screen().Contains("[56]"));

    say(cat, "anyone?\r");
    EXPECT_FALSE(ann.screen().Contains("[49]Catanyone?"));
    EXPECT_FALSE(bob.screen().Contains("[49]Catanyone?"));

    // A sysop watching all traffic sees the other room behind its owner's name.
    say(ann, "/debug\r");
    say(cat, "still here\r");
    EXPECT_TRUE(ann.screen().Contains("[68]Cat[49]Catstill here"));
    EXPECT_FALSE(bob.screen().Contains("still here"));
}

TEST_F(ChatScenario, AWhisperReachesOnlyItsAddressee) {
    say(ann, "/bob psst, over here\r");
    EXPECT_TRUE(bob.screen().Contains("[50]Annpsst, over here"));
    EXPECT_FALSE(cat.screen().Contains("psst"));
    EXPECT_TRUE(ann.screen().Contains("[55]2"));
    say(ann, "/N3 and you\r");
    EXPECT_TRUE(cat.screen().Contains("[50]Annand you"));
    EXPECT_FALSE(bob.screen().Contains("and you"));
}

TEST_F(ChatScenario, AWrappedLineArrivesContinued) {
    const std::string a60(60, 'a');
    say(ann, a60 + " bcdef");
    EXPECT_EQ("bcdef", ann.s.chat.inputLine);
    EXPECT_TRUE(bob.screen().Contains("[49]Ann" + a60 + "[59]"));
    EXPECT_FALSE(bob.screen().Contains("bcdef"));
    say(ann, "g\r");
    EXPECT_TRUE(bob.screen().Contains("[49]Annbcdefg"));
    EXPECT_TRUE(cat.screen().Contains("[49]Annbcdefg"));
}

TEST_F(ChatScenario, IgnoreHidesLinesAndPagesUntilTheNodeLeavesAndReturns) {
    say(bob, "/ignore ann\r");
    EXPECT_TRUE(bob.screen().Contains("[167][39]Ann"));
    EXPECT_TRUE(ann.screen().Contains("[168][39]Bob"));
    say(ann, "hi all\r");
    say(ann, "/page bob wake up\r");
    EXPECT_FALSE(bob.screen().Contains("hi all"));
    EXPECT_FALSE(bob.screen().Contains("wake up"));
    EXPECT_TRUE(cat.screen().Contains("[49]Annhi all"));

    // Ann leaves, which lifts the ignoring; a new visit on her node is heard.
    say(ann, "/q\r");
    EXPECT_EQ(ChatExit::Quit, ann.exit());
    EXPECT_TRUE(bob.screen().Contains("[47][39]Ann"));
    EXPECT_EQ(0, bob.s.caller.IgnoreTable[1]);
    ClearNode(ann.s.board, 1);           // what the way out does
    ann.s.board.files.liveness.Close();  // and the end of her process

    ChatNode again(inst, 1, "Ann Smith", "Ann", 'F', ann.clock());
    again.enter();
    Settle({&again, &bob, &cat});
    EXPECT_TRUE(bob.screen().Contains("[46][39]Ann"));
    again.type("back again\r");
    Settle({&again, &bob, &cat});
    EXPECT_TRUE(bob.screen().Contains("[49]Annback again"));
}

TEST_F(ChatScenario, GiveTimeWithinTheLimitAndTheWarningAgain) {
    // Bob has two minutes left and has been warned.
    bob.s.time.AllowedTicks = ElapsedTicks(bob.ticks(), bob.s.time.StartTick) + 2 * 1092;
    bob.pass();
    EXPECT_EQ(1, bob.screen().CountLines("[102]"));

    say(ann, "/give bob 5\r");
    EXPECT_TRUE(bob.screen().Contains("[143]5Ann[144]"));
    EXPECT_TRUE(ann.screen().Contains("[141]5Bob[142]"));
    EXPECT_FALSE(bob.s.time.TimeWarned);
    EXPECT_EQ(60 * 1092 - 5 * 1092, ann.s.time.AllowedTicks);

    // The gift lifted Bob above five minutes: when they run low again, the warning comes again.
    while (bob.inChat() && bob.screen().CountLines("[102]") < 2) bob.pass();
    EXPECT_EQ(2, bob.screen().CountLines("[102]"));
    EXPECT_TRUE(bob.inChat());

    say(ann, "/give bob 5\r");
    say(ann, "/give bob 1\r");
    EXPECT_TRUE(ann.screen().Contains("[147]10"));
    EXPECT_EQ(60 * 1092 - 10 * 1092, ann.s.time.AllowedTicks);
    EXPECT_EQ(2, bob.screen().CountLines("[143]5Ann[144]"));
}

TEST_F(ChatScenario, HailIsAnsweredByTheHailedNode) {
    say(ann, "/hail 2\r");
    EXPECT_TRUE(ann.screen().Contains("AWAKE RESPONSE FROM #2"));
    EXPECT_FALSE(bob.screen().Contains("AWAKE"));
    EXPECT_FALSE(cat.screen().Contains("AWAKE"));
    say(ann, "/hail 4\r");  // nobody on node 4
    EXPECT_EQ(1, ann.screen().CountLines("AWAKE RESPONSE FROM"));
}

TEST_F(ChatScenario, EvacEndsEveryVisitTheSysopsToo) {
    say(bob, "/j\r");  // in another room: evacuated all the same
    say(ann, "/evac\r");
    for (ChatNode* n : {&ann, &bob, &cat}) {
        EXPECT_FALSE(n->inChat());
        EXPECT_EQ(ChatExit::Evac, n->exit());
        EXPECT_TRUE(n->screen().Contains("[251]"));
        EXPECT_EQ(2, n->s.trap.ErrorLevel);
        EXPECT_EQ("evacuation by the sysop on node 1 (Ann)", n->s.trap.WayOut);
    }
    EXPECT_NE(std::string::npos, inst.read("DATA/MURMLOG!.2").find("Evacuation...(Ann)"));
}

TEST_F(ChatScenario, RemoveUserAndDropUser) {
    say(ann, "/zap 2\r");
    EXPECT_EQ(ChatExit::Removed, bob.exit());
    EXPECT_FALSE(bob.aborted());
    EXPECT_TRUE(ann.screen().Contains("[39][100]Bob"));
    EXPECT_TRUE(cat.screen().Contains("[39][100]Bob"));
    EXPECT_EQ("", bob.platform.fakePort.dtrLog);  // not hung up

    cat.s.switches.LocalMode = false;  // a remote caller: the line is dropped
    say(ann, "/drop 3\r");
    EXPECT_TRUE(cat.aborted());
    EXPECT_EQ("01", cat.platform.fakePort.dtrLog);
    EXPECT_TRUE(ann.screen().Contains("[39][100]Cat"));
    EXPECT_TRUE(ann.inChat());

    // Each log can tell who ended a visit; the sysop's own keeps every order given.
    EXPECT_EQ("zapped by the sysop on node 1 (Ann)", bob.s.trap.WayOut);
    EXPECT_EQ("dropped by the sysop on node 1 (Ann)", cat.s.trap.WayOut);
    const std::string log = inst.read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find(" Sysop command: /ZAP 2\r\n")) << log;
    EXPECT_NE(std::string::npos, log.find(" Sysop command: /DROP 3\r\n")) << log;
}

TEST_F(ChatScenario, F10AndQuitAreAnnounced) {
    bob.pressLocal(std::string(1, '\0') + char(68));
    settle();
    EXPECT_EQ(ChatExit::Forced, bob.exit());
    EXPECT_TRUE(bob.screen().Contains("[101]"));  // the caller reads why
    EXPECT_TRUE(ann.screen().Contains("[39][100]Bob"));
    say(cat, "/quit\r");
    EXPECT_EQ(ChatExit::Quit, cat.exit());
    EXPECT_TRUE(ann.screen().Contains("[47][39]Cat"));
    EXPECT_TRUE(cat.screen().Contains("[45]"));
}

// A timed-out caller addresses REMOVE USER to its own node: nobody else acts on it, but the
// room reads that the sleeper's line dropped, as it would of a hang-up.
TEST_F(ChatScenario, AKeyboardTimeoutDropsOnlyTheSleeper) {
    bob.s.board.Cfg.ComplexTimeOut = 30;
    bob.s.chat.keyLimit = 30 * 19;  // as the entry would have set it for this time-out
    bob.s.switches.LocalMode = false;
    while (bob.inChat()) {
        bob.pass();
        Settle({&ann, &cat});
    }
    EXPECT_TRUE(bob.aborted());
    EXPECT_EQ(1, bob.screen().Bells());
    EXPECT_EQ("01", bob.platform.fakePort.dtrLog);
    EXPECT_TRUE(bob.screen().Contains("...Keyboard Timeout, Dropping Carrier..."));
    settle();
    EXPECT_TRUE(ann.inChat());
    EXPECT_TRUE(cat.inChat());
    EXPECT_FALSE(ann.screen().Contains("[100]"));
    EXPECT_TRUE(ann.screen().Contains("[48][39]Bob"));
    EXPECT_TRUE(cat.screen().Contains("[48][39]Bob"));
}

TEST_F(ChatScenario, CarrierLossIsAnnounced) {
    cat.s.switches.LocalMode = false;
    cat.s.connection.CarrierWatched = true;
    cat.platform.fakePort.HangUp();
    EXPECT_FALSE(cat.pass());
    EXPECT_TRUE(cat.aborted());
    settle();
    EXPECT_TRUE(ann.screen().Contains("[48][39]Cat"));
    EXPECT_TRUE(bob.screen().Contains("[48][39]Cat"));
}

TEST_F(ChatScenario, TimeUsedUpEndsTheVisit) {
    bob.s.time.AllowedTicks = ElapsedTicks(bob.ticks(), bob.s.time.StartTick) + 6 * 1092;
    while (bob.pass()) Settle({&ann, &cat});
    settle();
    EXPECT_EQ(ChatExit::OutOfTime, bob.exit());
    EXPECT_EQ(1, bob.screen().CountLines("[102]"));
    EXPECT_TRUE(bob.screen().Contains("[98]"));
    EXPECT_TRUE(ann.screen().Contains("[99][39]Bob"));
    EXPECT_TRUE(cat.screen().Contains("[99][39]Bob"));
    NodeRecord r;
    r = ReadNode(ann.s.board, 2);
    EXPECT_EQ(0, r.Active);
}

}  // namespace
}  // namespace mx
