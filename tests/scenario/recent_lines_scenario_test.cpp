// A caller arriving in a conversation: the recent lines of the room shown on entering the
// chat and on joining a room, by the rules the live talk follows.  Texts read "[n]": the
// heading is [196], each recent line starts with [197], an age is [198] and the live talk
// begins behind [199].
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "features/recent_lines.h"
#include "files/codec.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "support/chat_node.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using test::Settle;

// The lines of a screen from the recent lines' heading to their end mark; empty without a
// heading.
std::vector<std::string> recentBlock(ChatNode& n) {
    const std::vector<std::string> lines = n.screen().History();
    std::vector<std::string> block;
    bool in = false;
    for (const std::string& line : lines) {
        if (line == "[196]") in = true;
        if (in) block.push_back(line);
        if (in && line == "[199]") break;
    }
    return block;
}

// Ann (1), Bob (2) and Cat (3) in the chat; Dan (4) arrives later.  Actions: wave (no
// target) and poke (a target).
class RecentLines : public ::testing::Test {
protected:
    RecentLines()
        : inst(Installation::Options{.maxMsg = 200}),
          ann(inst, 1, "Ann Smith", "Ann", 'F'),
          bob(inst, 2, "Bob Jones", "Bob", 'M', ann.clock()),
          cat(inst, 3, "Cat Brown", "Cat", 'M', ann.clock()),
          dan(inst, 4, "Dan Green", "Dan", 'M', ann.clock()) {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        for (ChatNode* n : {&ann, &bob, &cat, &dan}) {
            n->s.lists.Actions = {"wave      0  `0 wave`s.", "poke      1  `0 poke`s `1l."};
            n->s.board.Cfg.GenderColor = 1;
        }
        for (ChatNode* n : {&ann, &bob, &cat}) n->enter();
        settle();
    }

    void settle() { Settle({&ann, &bob, &cat, &dan}); }
    void say(ChatNode& n, const std::string& keys) {
        n.type(keys);
        settle();
    }
    void minutesPass(int minutes) { ann.clock()->unixSeconds += minutes * 60; }
    void enterDan() {
        dan.enter();
        settle();
    }

    Installation inst;
    ChatNode ann, bob, cat, dan;
};

TEST_F(RecentLines, EnteringTheChatShowsMainsTalkAndNothingElse) {
    say(cat, "/j\r");  // Cat talks in her own room
    say(cat, "only for my room\r");
    say(bob, "good morning\r");
    minutesPass(5);
    say(ann, "/bob a secret\r");
    say(ann, "/page bob psst\r");
    say(ann, "wave\r");
    const std::string a40(40, 'a'), b24(24, 'b');
    say(ann, a40 + " " + b24 + " cdef\r");  // a wrapped line: two records
    minutesPass(3);

    enterDan();
    EXPECT_EQ((std::vector<std::string>{
                  "[196]",
                  "[197][198]8m[49]Bobgood morning",
                  "[197][198]3m[39][38]Ann[39] waves.",
                  "[197][198]3m[64]Ann" + a40 + "[59]",
                  "[197][198]3m[64]Ann" + b24 + " cdef",
                  "[199]",
              }),
              recentBlock(dan));
    // The live talk goes on behind the mark as before.
    say(bob, "hi Dan\r");
    EXPECT_TRUE(dan.screen().Contains("[49]Bobhi Dan"));
}

TEST_F(RecentLines, JoiningARoomShowsThatRoomsTalkAndReturningShowsMains) {
    say(cat, "/j\r");
    say(cat, "anyone here?\r");
    say(ann, "in main\r");
    say(bob, "me too\r");

    say(bob, "/join cat\r");
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[49]Catanyone here?", "[199]"}),
              recentBlock(bob));
    bob.screen().Reset();
    say(bob, "/join main\r");
    // Back in MAIN: his own line too, which is no longer on his screen.
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[64]Annin main",
                                        "[197][198]<1m[49]Bobme too", "[199]"}),
              recentBlock(bob));
}

// A node's own talk is shown on looking back, so a new caller on a node also sees what the
// node's earlier caller said.
TEST_F(RecentLines, AnEarlierCallerOfTheSameNodeIsShownToo) {
    say(cat, "cat was here\r");
    say(cat, "wave\r");
    say(cat, "/q\r");
    ASSERT_EQ(ChatExit::Quit, cat.exit());
    ClearNode(cat.s.board, 3);           // what the way out does
    cat.s.board.files.liveness.Close();  // and the end of its process
    ChatNode eve(inst, 3, "Eve White", "Eve", 'F', ann.clock());
    eve.s.board.Cfg.GenderColor = 1;
    eve.enter();
    Settle({&ann, &bob, &eve});
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[49]Catcat was here",
                                        "[197][198]<1m[39][37]Cat[39] waves.", "[199]"}),
              recentBlock(eve));
}

// A private room's number is its owner's node number, so the ring also holds what was said
// in the rooms of that number's earlier callers: none of it is the new owner's room's, nor
// is what a guest said there after its owner had gone.
TEST_F(RecentLines, APrivateRoomRecallsOnlyWhatWasSaidSinceItsOwnerOpenedIt) {
    say(cat, "/j\r");
    say(cat, "cat's secret\r");
    say(bob, "/join cat\r");
    say(bob, "bob in cat's room\r");
    say(cat, "/q\r");
    ASSERT_EQ(ChatExit::Quit, cat.exit());
    ClearNode(cat.s.board, 3);
    cat.s.board.files.liveness.Close();
    say(bob, "said after cat left\r");  // before Bob's room check sends him to MAIN

    ChatNode eve(inst, 3, "Eve White", "Eve", 'F', ann.clock());
    eve.s.board.Cfg.GenderColor = 1;
    eve.enter();
    Settle({&ann, &bob, &eve});
    eve.type("/j\r");
    Settle({&ann, &bob, &eve});
    EXPECT_TRUE(eve.screen().Contains("[132]"));
    EXPECT_EQ(std::vector<std::string>{}, recentBlock(eve)) << eve.screen().HistoryText();
    eve.type("eve's own room\r");
    Settle({&ann, &bob, &eve});
    ann.screen().Reset();
    say(ann, "/join eve\r");
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[64]Eveeve's own room", "[199]"}),
              recentBlock(ann));
    for (ChatNode* n : {&eve, &ann})
        for (const char* secret : {"cat's secret", "bob in cat's", "after cat left"})
            EXPECT_FALSE(n->screen().Contains(secret)) << n->screen().HistoryText();
}

TEST_F(RecentLines, ActionsAsTheirTargetOrTheOthersSawThem) {
    say(ann, "poke bob\r");  // A2 to Bob, A3 for the others
    say(cat, "poke ann\r");
    enterDan();
    // Dan sees both as the room did; an action to him there was none.
    EXPECT_EQ(
        (std::vector<std::string>{"[196]", "[197][198]<1m[39][38]Ann[39] pokes [37]Bob[39].",
                                  "[197][198]<1m[39][37]Cat[39] pokes [38]Ann[39].", "[199]"}),
        recentBlock(dan));
    // Bob, coming back to MAIN, sees the poke as its target did, and Cat's as the others did.
    say(bob, "/j\r");
    bob.screen().Reset();
    say(bob, "/j\r");
    EXPECT_EQ(
        (std::vector<std::string>{"[196]", "[197][198]<1m[39][38]Ann[39] pokes you.",
                                  "[197][198]<1m[39][37]Cat[39] pokes [38]Ann[39].", "[199]"}),
        recentBlock(bob));
}

TEST_F(RecentLines, NothingOfAnIgnoredCaller) {
    say(bob, "/ignore ann\r");
    say(ann, "can you hear me\r");
    say(ann, "wave\r");
    say(cat, "I can\r");
    say(bob, "/j\r");
    bob.screen().Reset();
    say(bob, "/j\r");
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[49]CatI can", "[199]"}),
              recentBlock(bob));
}

TEST_F(RecentLines, TheCountAndZeroForNone) {
    for (const char* line : {"one\r", "two\r", "three\r"}) say(bob, line);
    dan.s.board.Cfg.RecentLines = 2;
    enterDan();
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][198]<1m[49]Bobtwo",
                                        "[197][198]<1m[49]Bobthree", "[199]"}),
              recentBlock(dan));

    cat.s.board.Cfg.RecentLines = 0;
    say(cat, "/j\r");
    cat.screen().Reset();
    say(cat, "/j\r");
    EXPECT_FALSE(cat.screen().Contains("[196]")) << cat.screen().HistoryText();
    EXPECT_FALSE(cat.screen().Contains("[199]"));
    // A room with nothing said in it shows no heading either.
    ann.screen().Reset();
    say(ann, "/j\r");
    EXPECT_FALSE(ann.screen().Contains("[196]")) << ann.screen().HistoryText();
}

// Records written by a node of an older version carry no time: shown without an age.
TEST_F(RecentLines, RecordsWithoutATimeShowNoAge) {
    say(bob, "from an old node\r");
    say(bob, "from a new one\r");
    // Zero bytes 111-114 of the first, as an older node leaves them.
    std::string ring = inst.read("RAM/MURMURIX.MSG");
    size_t at = 0;
    while ((at = ring.find("from an old node", at)) != std::string::npos) {
        const size_t record = (at / 128) * 128;
        ring.replace(record + 111, 4, std::string(4, '\0'));
        at = record + 128;
    }
    inst.write("RAM/MURMURIX.MSG", ring);
    enterDan();
    EXPECT_EQ((std::vector<std::string>{"[196]", "[197][49]Bobfrom an old node",
                                        "[197][198]<1m[49]Bobfrom a new one", "[199]"}),
              recentBlock(dan));
}

TEST(AgeText, MinutesHoursDaysAndUnknown) {
    const int64_t now = 1781524800;
    struct Case {
        int64_t ago;
        std::string want;
    };
    const Case cases[] = {
        {0, "<1m"},     {59, "<1m"},   {60, "1m"},   {3599, "59m"}, {3600, "1h"},
        {86399, "23h"}, {86400, "1d"}, {-30, "<1m"},  // a clock a little behind the sender's
        {-61, ""},  // one far behind: no age rather than a wrong one
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.ago);
        EXPECT_EQ(c.want, AgeText(static_cast<uint32_t>(now - c.ago), now));
    }
    EXPECT_EQ("", AgeText(0, now));  // a record that carries no time
}

}  // namespace
}  // namespace mx
