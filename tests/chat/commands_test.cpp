#include "chat/commands.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "support/chat_node.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::ChatNode;
using test::Installation;
using Lines = std::vector<std::string>;

const std::string kMark(1, kControlMark);

bool hasLine(const Lines& lines, const std::string& text) {
    for (const std::string& l : lines)
        if (l.find(text) != std::string::npos) return true;
    return false;
}

// Bob on node 2 types the commands.  Ann (1) is in MAIN with him, Cat (3) in her own room,
// Dee (4) in the configuration menu.
class Commands : public ::testing::Test {
protected:
    Commands() : bob(inst, 2, "Bob Jones", "Bob", 'M') {}

    void SetUp() override {
        MX_REQUIRE_VTERM();
        bob.enter();
        test::PutNode(bob.s, 1, "Ann", 'F', 0);
        test::PutNode(bob.s, 3, "Cat", 'M', 3);
        test::PutNode(bob.s, 4, "Dee", 'F', 0, true);
        drain();
    }

    void drain() {
        bob.s.ring.MoveTo(seen = ReadMsgHead(bob.s.board));
        bob.takeSent();
    }

    Lines run(const std::string& line) {
        bob.takeSent();
        RunCommand(bob.s, line);
        return test::ScreenLines(bob.takeSent());
    }

    std::vector<MessageRecord> sent() { return test::RingSince(bob.s, seen); }

    Installation inst;
    ChatNode bob;
    int32_t seen = 0;  // the ring as far as the test has looked
};

TEST_F(Commands, WordsAreWholeAndCaseBlind) {
    bob.s.time.StartTick = bob.ticks();
    bob.s.time.AllowedTicks = 10 * 1092 + 500;
    bob.clock()->Advance(600);  // 9.9 minutes left: shown as 9
    struct Case {
        std::string line;
        bool timeLeft;
    };
    const Case cases[] = {
        {"/timeleft", true},
        {"/TIME", true},
        {"/t", true},
        {"/T   ", true},
        {"/Time extra words", true},
        {"/tim", false},  // no abbreviations but the listed ones: a
                          // whisper to "TIM..."
        {"/timeleftx", false},
        {"/ t", false},  // a space right behind "/" leaves no command
                         // word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Lines lines = run(c.line);
        if (c.timeLeft) {
            EXPECT_EQ((Lines{"", "[97]9"}), lines);
        } else {
            EXPECT_TRUE(hasLine(lines, "[53]"));
        }
    }
    EXPECT_TRUE(sent().empty());
}

TEST_F(Commands, IgnoreTogglesByHandleOrShortNumber) {
    struct Case {
        std::string line;
        std::string text;     // what is written
        int16_t ignoreAnn;    // IgnoreTable[1] afterwards
        std::string message;  // sent to node 1, if anything
    };
    const Case cases[] = {
        {"/ignore ann", "[167][39]Ann", 1, "IGNORE"},
        {"/IGNORE Ann", "[169][39]Ann", 0, "UNIGNORE"},  // the same command undoes it
        {"/unign 1", "[167][39]Ann", 1, "IGNORE"},       // every alias toggles; a number works
        {"/ign 001", "[169][39]Ann", 0, "UNIGNORE"},
        {"/unignore bob", "[165]", 0, ""},  // oneself
        {"/ignore 2", "[165]", 0, ""},
        {"/ignore 1092", "[166]", 0, ""},  // four characters are no number
        {"/ignore 9", "[166]", 0, ""},     // beyond the table
        {"/ignore 0", "[166]", 0, ""},
        {"/ignore", "[166]", 0, ""},
        {"/ignore zed", "[166]", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ((Lines{"", c.text}), run(c.line));
        EXPECT_EQ(c.ignoreAnn, bob.s.caller.IgnoreTable[1]);
        std::vector<MessageRecord> out = sent();
        if (c.message.empty()) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(1u, out.size());
            EXPECT_EQ(c.message + kMark, out[0].Text.substr(0, c.message.size() + 1));
            EXPECT_EQ(1, out[0].TargetNode);
        }
    }
    // A node that has left cannot be ignored.
    ClearNode(bob.s.board, 1);
    EXPECT_EQ((Lines{"", "[166]"}), run("/ignore 1"));
}

TEST_F(Commands, GiveTimeWithinTheLimits) {
    bob.s.time.StartTick = bob.ticks();
    bob.s.time.AllowedTicks = 30 * 1092;
    struct Case {
        std::string line;
        Lines want;
        int16_t given;  // GivenMinutes afterwards
    };
    const Case cases[] = {
        {"/give ann 5", {"", "[141]5Ann[142]"}, 5},
        {"/gt Ann 5", {"", "[141]5Ann[142]"}, 10},
        {"/givetime ann 1", {"", "[147]10"}, 10},  // the limit is for the sum of the gifts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.want, run(c.line));
        EXPECT_EQ(c.given, bob.s.time.GivenMinutes);
    }
    EXPECT_EQ(20 * 1092, bob.s.time.AllowedTicks);
    std::vector<MessageRecord> out = sent();
    ASSERT_EQ(2u, out.size());
    EXPECT_EQ("GIVETIME" + kMark + "5", out[0].Text.substr(0, 10));
    EXPECT_EQ(1, out[0].TargetNode);
}

TEST_F(Commands, GiveTimeRefusals) {
    bob.s.time.StartTick = bob.ticks();
    bob.s.time.AllowedTicks = 4 * 1092 + 1000;  // four whole minutes
    struct Case {
        std::string line;
        std::string text;
        int16_t maxGive = 10;
    };
    const Case cases[] = {
        {"/give ann 5", "[148]", -1},  // giving is off
        {"/give ann 0", "[145]"},      {"/give ann 0.5", "[145]"}, {"/give ann", "[145]"},
        {"/give ann  5", "[145]"},  // two spaces: the second word is empty
        {"/give ann 5", "[145]"},   // more than the own allowance
        {"/give ann lots", "[145]"},   {"/give bob 1", "[146]"},  // oneself
        {"/give zed 1", "[146]"},                                 // no such handle
        {"/give 1 1", "[146]"},                                   // handles only
        {"/give ann 11", "[145]", 20},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        bob.s.board.Cfg.MaxGiveTime = c.maxGive;
        EXPECT_EQ((Lines{"", c.text}), run(c.line));
    }
    EXPECT_TRUE(sent().empty());
    EXPECT_EQ(4 * 1092 + 1000, bob.s.time.AllowedTicks);
    // Fractions are given as typed.
    bob.s.board.Cfg.MaxGiveTime = 10;
    EXPECT_EQ((Lines{"", "[141]1.5Ann[142]"}), run("/give ann 1.5"));
    EXPECT_EQ(4 * 1092 + 1000 - 1638, bob.s.time.AllowedTicks);
}

TEST_F(Commands, WhisperFindsItsAddressee) {
    test::PutNode(bob.s, 4, "Annie", 'F', 0);
    struct Case {
        std::string line;
        int to;              // the node the text goes to; 0 for none
        std::string answer;  // the text the whisperer sees
    };
    const Case cases[] = {
        {"/ann hello there", 1, "[55]1"},  // the exact handle wins over a prefix of Annie
        {"/anni hi", 4, "[55]4"},
        {"/an hi", 0, "[53]"},  // ambiguous prefix, and no number
        {"/N1 hi", 1, "[55]1"},
        {"/1 hi", 1, "[55]1"},
        {"/1", 1, "[55]1"},               // an empty whisper still goes
        {"/2 hi", 0, "[54]"},             // oneself
        {"/cat hi", 0, "[155]"},          // in another room
        {"/7 hi", 0, "[53]"},             // beyond the table
        {"/N99999999999 hi", 0, "[53]"},  // a number no node can have
        {"/zed hi", 0, "[53]"},
        {"/ join", 0, "[53]"},  // the empty command word
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const Lines lines = run(c.line);
        EXPECT_TRUE(hasLine(lines, c.answer));
        // A word that is neither a handle nor a node number ends with the way to the commands.
        const bool namesNobody = c.line == "/an hi" || c.line == "/zed hi" || c.line == "/ join" ||
                                 c.line == "/N99999999999 hi";
        EXPECT_EQ(namesNobody, !lines.empty() && lines.back() == "[273]") << lines.back();
        std::vector<MessageRecord> out = sent();
        if (c.to == 0) {
            EXPECT_TRUE(out.empty());
        } else {
            ASSERT_EQ(1u, out.size());
            EXPECT_EQ(c.to, out[0].TargetNode);
            size_t space = c.line.find(' ');
            std::string text = space == std::string::npos ? "" : c.line.substr(space + 1);
            EXPECT_EQ(text, Trim(out[0].Text));
        }
    }
    // A caller in the configuration menu is not reached.
    test::PutNode(bob.s, 4, "Annie", 'F', 0, true);
    EXPECT_TRUE(hasLine(run("/annie hi"), "[53]"));
    EXPECT_TRUE(sent().empty());
}

TEST_F(Commands, QuitLeavesTheChat) {
    for (const char* word : {"/quit", "/EXIT", "/q", "/X"}) {
        SCOPED_TRACE(word);
        bob.s.chat.exit = ChatExit::None;
        uint32_t before = bob.ticks();
        EXPECT_EQ((Lines{"", "[45]"}), run(word));
        EXPECT_EQ(ChatExit::Quit, bob.exit());
        EXPECT_GE(bob.ticks() - before, 18u);  // the one-second wait
        std::vector<MessageRecord> out = sent();
        ASSERT_EQ(1u, out.size());
        EXPECT_EQ("EXIT" + kMark, out[0].Text.substr(0, 5));
        EXPECT_EQ(0, out[0].TargetNode);
    }
}

TEST_F(Commands, HelpTexts) {
    inst.write("DATA/COMMANDS.BBS", "user commands\r\n");
    inst.write("DATA/ROOMCMDS.BBS", "room commands\r\n");
    inst.write("DATA/SYSCMDS.BBS", "sysop commands\r\n");
    inst.write("DATA/MAINHELP.BBS", "all about it\r\n");
    EXPECT_EQ((Lines{"", "user commands", "[51]"}), run("/?"));
    bob.s.MyNode.Room = 2;
    bob.s.caller.SysopFlag = true;
    EXPECT_EQ((Lines{"", "user commands", "room commands", "sysop commands", "[51]"}), run("/?"));
    EXPECT_EQ((Lines{"", "all about it"}), run("/h"));
}

TEST_F(Commands, TheSysopTableComesFirstForSysops) {
    EXPECT_TRUE(hasLine(run("/debug"), "[53]"));
    EXPECT_FALSE(bob.s.caller.DebugMode);
    bob.s.caller.SysopFlag = true;
    run("/debug");
    EXPECT_TRUE(bob.s.caller.DebugMode);
    // Words of the user table still work for a sysop.
    EXPECT_EQ((Lines{"", "[167][39]Ann"}), run("/ignore ann"));
}

}  // namespace
}  // namespace mx
