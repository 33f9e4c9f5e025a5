/*
 * Drives the configuration menu with scripted keys for one caller, Ann, while a second node, Bob,
 * watches what reaches the others. A test feeds the keys, runs the menu to its end and then
 * compares four places: the text sent to Ann, her stored user and node records, the message ring
 * as Bob's session reads it, and the log. Keys must be fed before the menu is called, because the
 * call returns only when the menu has ended. A bracketed number in the expected output stands for
 * the text of that number.
 */
#include "features/config_menu.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "features/handle_rules.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Has;
using test::Installation;

// The user file has to be written before either node enters. Delivering to both nodes at the end
// uses up the messages of their arrival and the output so far, so a later look at Bob's ring finds
// only what the test itself caused.
class Menu : public ::testing::Test {
protected:
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR",
                   test::UserFileBytes({{"Ann Smith", "Ann", 'F'}, {"Bob Jones", "Bob", 'M'}}));
        ann.enter();
        bob.enter();
        OpenLog(ann.s.board);
        test::Deliver(ann);
        test::Deliver(bob);
    }
    Installation inst;
    FeatureNode ann{inst, 1, "Ann Smith"};
    // Bob takes his clock from ann, so ann must stay declared before him, and inst before both:
    // members are built in the order of their declaration.
    FeatureNode bob{inst, 2, "Bob Jones", ann.clock()};
};

TEST_F(Menu, TogglesAndSavesWithQ) {
    // Each option is followed by an x that answers the pause shown as text 61; without it the next
    // option would be taken as that answer. The final q saves.
    ann.keys("2x3xq");
    ConfigMenu(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[17]Ann\r\n[18]Y\r\n[19]Female\r\n"));
    EXPECT_TRUE(Has(out, "[51]2\r\n\r\n[33]\r\n\r\n[61]\r\n"));
    EXPECT_TRUE(Has(out, "[18]N\r\n[19]Male\r\n"));  // the second drawing
    EXPECT_TRUE(Has(out, "[51]Q\r\n"));
    EXPECT_TRUE(Has(out, "[42]\r\n[43]\r\n"));
    EXPECT_EQ('N', ann.storedUser(1).ActionsOn);
    EXPECT_EQ('M', ann.storedUser(1).Gender);
    // The gender is kept twice, in the user record and in the node table that the other nodes
    // read, so saving has to update both.
    EXPECT_EQ('M', ann.storedNode(1).Gender);
    EXPECT_EQ(0, ann.storedNode(1).Configuring);
    EXPECT_EQ(1, ann.storedNode(1).Active);
}

TEST_F(Menu, TheTogglesFromAnyStoredValue) {
    struct Case {
        char actions, gender;
        const char* keys;
        char wantActions, wantGender;
    };
    // Traced for the third row: actions stay N because 2 is not pressed, while the gender goes
    // from X to M at the first 3 and from M to F at the second.
    const Case cases[] = {
        {'Y', 'M', "2x2xq", 'Y', 'M'},
        {'?', 'X', "2x3xq", 'Y', 'M'},  // anything but Y becomes Y; anything but M becomes M
        {'N', 'X', "3x3xq", 'N', 'F'},
        {'N', 'F', "3xZx?xq", 'N', 'M'},  // other keys and help change nothing
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.keys);
        // Only the session's copy is set. The first row expects M in the file without pressing 3,
        // so saving must write the whole choice from the session, not just what was toggled.
        ann.s.MyUser.ActionsOn = c.actions;
        ann.s.MyUser.Gender = c.gender;
        ann.keys(c.keys);
        ConfigMenu(ann.s);
        EXPECT_EQ(c.wantActions, ann.storedUser(1).ActionsOn);
        EXPECT_EQ(c.wantGender, ann.storedUser(1).Gender);
    }
    inst.write("DATA/CFGHELP.BBS", "Help for the menu.\r\n");
    // Throws away the output of the loop, so that the check below sees this run alone.
    ann.out();
    ann.keys("?xq");
    ConfigMenu(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[51]?\r\n\r\nHelp for the menu.\r\n[61]"));
}

// With the neutral choice on, option 3 goes round male, female and "they" (shown as text
// 202); a letter of another installation starts again at male.
TEST_F(Menu, TheThirdChoiceComesAfterFemale) {
    ann.s.board.Cfg.NeutralPronouns = 1;
    ann.keys("3x3xq");
    ConfigMenu(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[19]Female\r\n"));
    EXPECT_TRUE(Has(out, "[19][202]\r\n"));
    EXPECT_TRUE(Has(out, "[19]Male\r\n"));
    EXPECT_EQ('M', ann.storedUser(1).Gender);

    // Starts from the M that the first run saved, so two steps lead through F to the third choice.
    ann.keys("3x3xq");
    ConfigMenu(ann.s);
    EXPECT_EQ(kNeutralGender, ann.storedUser(1).Gender);
    EXPECT_EQ(kNeutralGender, ann.storedNode(1).Gender);

    ann.s.MyUser.Gender = 'N';
    ann.keys("3xq");
    ConfigMenu(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[19]Unknown\r\n"));
    EXPECT_EQ('M', ann.storedUser(1).Gender);
}

// Accepting a new handle sends the IDCHANGE message and logs it at once, before the caller has
// chosen to save or abort. Aborting puts the session's record back and leaves the files as they
// were, but the message already sent is not taken back.
TEST_F(Menu, AbortDiscardsChangesButTheIdChangeWasAnnounced) {
    ann.keys("1Annie\rx3xa");
    ConfigMenu(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[41]\r\n[43]\r\n"));
    EXPECT_EQ("Ann", Trim(ann.s.MyUser.Handle));
    EXPECT_EQ('F', ann.s.MyUser.Gender);
    EXPECT_EQ("Ann", Trim(ann.storedUser(1).Handle));
    EXPECT_EQ("Ann", Trim(ann.storedNode(1).Handle));
    EXPECT_EQ(0, ann.storedNode(1).Configuring);

    std::vector<MessageRecord> sent = test::Pending(bob.s);
    ASSERT_EQ(1u, sent.size());
    // The text is the type, character 128, the old handle padded to 16 characters and then the new
    // one. The literal is split after \x80 because the A of Ann is a hexadecimal digit and would
    // be read as part of the escape.
    EXPECT_EQ(std::string("IDCHANGE\x80") + "Ann             " + "Annie", Trim(sent[0].Text));
    EXPECT_TRUE(Has(inst.read("DATA/MURMLOG!.1"), "Changed ID...Ann is now Annie"));
    EXPECT_TRUE(Has(inst.read("DATA/MURMLOG!.1"), "Changes ABORTED..."));
}

TEST_F(Menu, AHandleChangeSavedReachesTheNodeTable) {
    ann.keys("1Annie\rxq");
    ConfigMenu(ann.s);
    EXPECT_EQ("Annie", Trim(ann.storedUser(1).Handle));
    EXPECT_EQ("Annie", Trim(ann.storedNode(1).Handle));
    EXPECT_TRUE(Has(test::Deliver(bob), "[31]Ann"));
}

TEST_F(Menu, ARefusedHandleChangesNothing) {
    // The name differs from Bob's handle only in case, which is enough to count as taken.
    ann.keys("1bob\rxq");
    ConfigMenu(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[29]\r\n"));
    EXPECT_FALSE(Has(out, "[240]"));  // taken: no word on the characters
    EXPECT_EQ("Ann", Trim(ann.storedUser(1).Handle));
    EXPECT_TRUE(test::Pending(bob.s).empty());
}

TEST_F(Menu, AHandleWithACharacterItMayNotHoldIsRefusedSayingWhichItMay) {
    ann.keys("1Zo\x89\rxq");
    ConfigMenu(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[29]\r\n[240]"));
    EXPECT_EQ("Ann", Trim(ann.storedUser(1).Handle));
}

TEST_F(Menu, TheEmptyKeyOfAUsedUpAllowanceEndsTheMenuAsAbort) {
    // The allowance ends while the menu waits: the change made before is thrown away.
    ann.s.time.AllowedTicks = 200;
    ann.keys("2x");
    ConfigMenu(ann.s);
    EXPECT_TRUE(Has(ann.out(), "[41]\r\n"));
    EXPECT_EQ('Y', ann.s.MyUser.ActionsOn);
    EXPECT_EQ('Y', ann.storedUser(1).ActionsOn);
    EXPECT_EQ(0, ann.storedNode(1).Configuring);
}

TEST_F(Menu, MessagesSentMeanwhileAreNotShownAfterwards) {
    ann.keys("q");
    // Sent before the menu starts, yet no longer pending when it returns: leaving the menu moves
    // Ann's place in the ring past it.
    SendMessage(bob.s, "said while Ann was configuring", 0, 0);
    ConfigMenu(ann.s);
    EXPECT_EQ(0, ann.s.ring.MessagePending());
}

TEST_F(Menu, ConfigCommandAnnouncesTheMenuAndShowsWhoIsHere) {
    ann.keys("q");
    ConfigCommand(ann.s);
    EXPECT_EQ((std::vector<std::string>{"CONFIG", "RETURNCONFIG"}),
              test::Types(test::Pending(bob.s)));
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[71]\r\n[79][72]Bob[75]\r\n"));
    const std::string log = inst.read("DATA/MURMLOG!.1");
    EXPECT_TRUE(Has(log, "Entering User-Configuration Menu..."));
    EXPECT_TRUE(Has(log, "Changes SAVED..."));
    EXPECT_TRUE(Has(log, "Returned from User-Configuration Menu..."));
}

TEST_F(Menu, ValidateHandle) {
    struct Case {
        std::string handle;
        bool ok;
        std::vector<std::string> badWords;
        int16_t cuss;
    };
    // Entries of the word list are searched for anywhere in the name, whatever its case. The
    // reserved name is compared as a whole, so new.users passes where new.user does not.
    const Case cases[] = {
        {"Annie", true, {}, 1},
        {"", false, {}, 1},
        {"new.user", false, {}, 1},
        {"NEW.USER", false, {}, 1},
        {"new.users", true, {}, 1},
        {"two words", false, {}, 1},
        {"tab\there", false, {}, 1},
        {std::string("x\x7f"), false, {}, 1},
        {std::string("caf\x82"), false, {}, 1},
        {"~tilde~", true, {}, 1},
        {"@CLS@", false, {}, 1},  // would act on other callers' screens
        {"a@07@b", false, {}, 1},
        {"Bigdamnhero", false, {"DAMN"}, 1},
        {"Bigdamnhero", true, {"DAMN"}, 0},
        {"Bigdamnhero", true, {"`DAMN"}, 1},  // the grave accent is part of the entry here
        {"Anyone", false, {"HECK", ""}, 1},   // an empty entry is in every name
        {"bob", false, {}, 1},                // another record's handle
        {"aNN", true, {}, 1},                 // one's own, in another case
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.handle);
        ann.s.lists.BadWords = c.badWords;
        ann.s.board.Cfg.CussBuffer = c.cuss;
        EXPECT_EQ(c.ok, ValidateHandle(ann.s, c.handle));
    }
}

TEST_F(Menu, PublishIdentityWritesTheNodeAndSkipsTheRing) {
    SendMessage(bob.s, "old news", 0, 0);
    ann.s.MyUser.Handle = "Annie";
    // An odd letter shows that the gender is copied as it stands, while the real name and the
    // active mark of the node record must survive the write.
    ann.s.MyUser.Gender = 'X';
    ann.s.MyNode.Configuring = 1;
    PublishIdentity(ann.s);
    NodeRecord r = ann.storedNode(1);
    EXPECT_EQ("Annie", Trim(r.Handle));
    EXPECT_EQ('X', r.Gender);
    EXPECT_EQ("Ann Smith", Trim(r.RealName));
    EXPECT_EQ(1, r.Active);
    EXPECT_EQ(0, r.Configuring);
    EXPECT_EQ(0, ann.s.ring.MessagePending());
}

}  // namespace
}  // namespace mx
