#include "features/registration.h"

#include <gtest/gtest.h>

#include "feature_nodes.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Has;
using test::Installation;
using test::KnownUser;

TEST(MakeHandle, ProposalsAndNumbering) {
    struct Case {
        std::vector<std::string> taken;
        const char* name;
        const char* want;
    };
    const std::vector<std::string> fifteenAndNine = {
        "Abcdefghijklmno",  "Abcdefghijklmno1", "Abcdefghijklmno2", "Abcdefghijklmno3",
        "Abcdefghijklmno4", "Abcdefghijklmno5", "Abcdefghijklmno6", "Abcdefghijklmno7",
        "Abcdefghijklmno8", "Abcdefghijklmno9"};
    const Case cases[] = {
        {{}, "Ann Lee", "A.Lee"},
        {{"a.lee", "A.LEE1"}, "Ann Lee", "A.Lee2"},
        {{}, "Rainbow", "Rainbow"},
        {{"Rainbow"}, "rainbow", "rainbow1"},
        {{}, "Ann Maria Lee-Hamilton", "A.MariaLee-Ham"},  // 13 after the space, less spaces
        {{}, "Abcdefghijklmnopqrstu", "Abcdefghijklmno"},  // 15 without a space
        // The number never falls off the 16-character field: the base gives way.
        {fifteenAndNine, "Abcdefghijklmnopq", "Abcdefghijklmn10"},
        // "@" would open a code on other callers' screens.
        {{}, "@CLS@Sam Spade", "C.Spade"},
        {{}, "Mr@PAUSE@", "MrPAUSE"},
        {{}, "@@@", "1"},
        {{}, "New.User", "New.User1"},
        // A drop file's codes and letters a handle may not hold are left out.
        {{}, "\x1b[2J\x1b[5;31mEvil\a Doer", "[.Doer"},
        {{}, "Zo\x89 Smith", "Z.Smith"},
        {{},
         "Ren\x82"
         "e",
         "Rene"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Installation inst;
        std::vector<KnownUser> users;
        for (const std::string& h : c.taken) users.push_back({"Someone " + h, h, 'M'});
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes(users));
        FeatureNode node(inst, 1, "Ann Lee");
        node.enter();
        EXPECT_EQ(c.want, MakeHandle(node.s, c.name));
    }
}

class Register : public ::testing::Test {
protected:
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Bob Jones", "Bob", 'M'}}));
        inst.write("DATA/COMMANDS.BBS", "The commands.\r\n");
        bob.enter();
        ann.enter();
        test::Deliver(bob);
        ASSERT_TRUE(ann.s.caller.NewUser);
    }
    Installation inst;
    FeatureNode bob{inst, 2, "Bob Jones"};
    FeatureNode ann{inst, 1, "Ann Lee", bob.clock()};
};

TEST_F(Register, KeepingTheProposal) {
    ann.keys("\rxfq");
    RegisterNewUser(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[4]A.Lee\r\n"));
    EXPECT_TRUE(Has(out, "[8]No.\r\n"));
    EXPECT_TRUE(Has(out, "[12]\r\n[12]Female.\r\n"));  // x asks again
    EXPECT_TRUE(Has(out, "\r\nThe commands.\r\n"));
    EXPECT_FALSE(Has(out, "[13]"));  // no TUTORIAL.BBS: no question

    EXPECT_FALSE(ann.s.caller.NewUser);
    EXPECT_EQ(2, ann.s.caller.MyUserIndex);
    UserRecord r = ann.storedUser(2);
    EXPECT_EQ("Ann Lee", Trim(r.RealName));
    EXPECT_EQ("A.Lee", Trim(r.Handle));
    EXPECT_EQ('F', r.Gender);
    EXPECT_EQ('Y', r.ActionsOn);
    NodeRecord n = ann.storedNode(1);
    EXPECT_EQ("A.Lee", Trim(n.Handle));
    EXPECT_EQ('F', n.Gender);
    EXPECT_EQ(0, n.Configuring);

    EXPECT_EQ((std::vector<std::string>{"NEWUSER", "CONFIG", "RETURNCONFIG"}),
              test::Types(test::Pending(bob.s)));
}

TEST_F(Register, ChoosingAnotherHandleAndTheTutorial) {
    inst.write("DATA/TUTORIAL.BBS", "How to chat.\r\n");
    ann.keys("yAnnie\rM\rq");
    RegisterNewUser(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[8]Yes.\r\n\r\n[9]"));
    EXPECT_TRUE(Has(out, "[10]\r\n"));
    EXPECT_TRUE(Has(out, "[12]Male.\r\n"));
    EXPECT_TRUE(Has(out, "[13]Yes.\r\nHow to chat.\r\n"));  // Enter means yes
    EXPECT_EQ("Annie", Trim(ann.storedUser(2).Handle));
    std::vector<MessageRecord> sent = test::Pending(bob.s);
    ASSERT_EQ(4u, sent.size());
    EXPECT_EQ(std::string("IDCHANGE\x80") + "A.Lee           " + "Annie", Trim(sent[0].Text));
}

TEST(Registration, RefusedChoicesKeepTheProposal) {
    // A character a handle may not hold is named in a line that says which it may ("Zoë" as
    // a UTF-8 caller's keys arrive, a space, "@"); the other refusals need no such line.
    const std::pair<const char*, bool> cases[] = {
        {"new.user", false}, {"", false},     {"two words", true},
        {"BOB", false},      {"x@07@", true}, {"Zo\x89", true},
    };
    for (const auto& [chosen, explained] : cases) {
        SCOPED_TRACE(chosen);
        Installation inst;
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Bob Jones", "Bob", 'M'}}));
        FeatureNode node(inst, 1, "Ann Lee");
        node.enter();
        node.keys(std::string("y") + chosen + "\rmq");
        RegisterNewUser(node.s);
        const std::string out = node.out();
        EXPECT_TRUE(Has(out, "[11]"));
        EXPECT_EQ(explained, Has(out, "[240]"));
        UserRecord r = node.storedUser(2);
        EXPECT_EQ("A.Lee", Trim(r.Handle));
    }
}

// A drop-file name whose proposal fails the rules (a bad word): no proposal is offered, and
// the caller chooses a handle until one passes.
TEST(Registration, AProposalWithABadWordIsNotOffered) {
    Installation inst;
    inst.write("DATA/MURMURIX.BAD", "DARN\r\n");
    inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Bob Jones", "Bob", 'M'}}));
    FeatureNode node(inst, 1, "Darnell");
    node.enter();
    node.s.lists.BadWords = {"DARN"};
    node.s.board.Cfg.CussBuffer = 1;
    node.keys("Darny\rNell\rmq");
    RegisterNewUser(node.s);
    const std::string out = node.out();
    EXPECT_TRUE(Has(out, "[242]"));
    EXPECT_FALSE(Has(out, "[8]"));  // no "keep the proposal?"
    EXPECT_TRUE(Has(out, "[241]"));
    EXPECT_EQ("Nell", Trim(node.storedUser(2).Handle));
}

TEST(Registration, TheAliasWhenTheBoardGivesOneAndItIsWanted) {
    struct Case {
        int16_t useAlias;
        const char* alias;
        const char* want;
    };
    for (const Case& c : {Case{1, "Zorro", "[4]Zorro\r\n"}, Case{1, "   ", "[4]A.Lee\r\n"},
                          Case{0, "Zorro", "[4]A.Lee\r\n"}}) {
        SCOPED_TRACE(c.alias);
        Installation inst;
        FeatureNode node(inst, 1, "Ann Lee");
        node.enter();
        node.s.board.Cfg.UseAlias = c.useAlias;
        node.s.drop.DropAlias = c.alias;
        node.keys("nfq");
        RegisterNewUser(node.s);
        EXPECT_TRUE(Has(node.out(), c.want));
    }
}

// With the neutral choice on, the question offers "they" (text 200) and T takes it: letter X
// in the user and the node record.  With it off, T is no answer and the question is text 12.
TEST_F(Register, TheThirdChoiceOnlyWhereTheSysopOffersIt) {
    ann.s.board.Cfg.NeutralPronouns = 1;
    ann.keys("\rxtq");
    RegisterNewUser(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[200]\r\n[200][201]\r\n"));  // x asks again
    EXPECT_FALSE(Has(out, "[12]"));
    EXPECT_EQ(kNeutralGender, ann.storedUser(2).Gender);
    EXPECT_EQ(kNeutralGender, ann.storedNode(1).Gender);
}

TEST(Registration, WithoutTheThirdChoiceTIsNoAnswer) {
    Installation inst;
    FeatureNode ann(inst, 1, "Ann Lee");
    ann.enter();
    ann.keys("\rtmq");
    RegisterNewUser(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[12]\r\n[12]Male.\r\n"));
    EXPECT_FALSE(Has(out, "[200]"));
    EXPECT_FALSE(Has(out, "[201]"));
    EXPECT_EQ('M', ann.storedUser(1).Gender);
}

TEST_F(Register, TheGenderQuestionEndsWhenTheTimeIsUsedUp) {
    inst.write("DATA/TUTORIAL.BBS", "How to chat.\r\n");
    ann.s.time.AllowedTicks = 300;
    ann.keys("\rx");  // then no more keys: the allowance runs out at the gender question
    RegisterNewUser(ann.s);
    const std::string out = ann.out();
    EXPECT_TRUE(Has(out, "[13]No.\r\n"));
    EXPECT_FALSE(Has(out, "How to chat."));
    EXPECT_TRUE(Has(out, "[41]\r\n"));  // the menu ended as A does
    UserRecord r = ann.storedUser(2);
    EXPECT_EQ('M', r.Gender);
    EXPECT_EQ("A.Lee", Trim(r.Handle));
    EXPECT_FALSE(ann.s.caller.NewUser);
}

}  // namespace
}  // namespace mx
