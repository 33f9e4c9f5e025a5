/*
 * Follows a chat action from the typed line to the screens of the other callers. The first fixture
 * has one live actor and fills the other nodes with bare table records, which is enough to test
 * finding an action, choosing its form and composing the text for a view. The second runs three
 * callers and checks which messages are sent and who gets to see them. The last test reads the
 * shipped action list and holds it to the limits that the lookup tests establish, so a change to
 * the lookup's window or form numbers has to be made there too.
 */
#include "features/actions.h"

#include <gtest/gtest.h>

#include <map>
#include <set>

#include "feature_nodes.h"
#include "features/rooms.h"
#include "files/node_table.h"
#include "platform/dos_files.h"
#include "util/strings.h"

namespace mx {
namespace {

using test::FeatureNode;
using test::Installation;

// The actor is node 1; nodes 2 to 5 hold Bob (male), Ann (female), Sam ("they") and Nat (a
// letter this installation does not know) in the node table.
// Texts 37, 38 and 39 read "[37]", "[38]" and "[39]", so a name shows its colour.
class Compose : public ::testing::Test {
protected:
    void SetUp() override {
        inst.write("DATA/MURMURIX.USR", test::UserFileBytes({{"Zed Actor", "Zed", 'M'}}));
        actor.enter();
        putNode(2, "Bob", 'M');
        putNode(3, "Ann", 'F');
        putNode(4, "Sam", kNeutralGender);
        putNode(5, "Nat", 'N');  // a letter of another installation
    }
    // Writes only the table record; no caller runs on these nodes. That suffices because a target
    // is looked up by handle in the node table, and a test can take the person away again with
    // ClearNode.
    void putNode(int n, const char* handle, char gender) {
        NodeRecord r;
        r.Active = 1;
        r.RealName = handle;
        r.Handle = handle;
        r.Gender = gender;
        WriteNode(actor.s.board, n, r);
    }
    // Replaces the whole list and the actor's gender on each call, so no case depends on the one
    // before. The 1 is the number of the action's first line, counted from 1 as FindAction returns
    // it; the action under test must therefore open the list.
    ComposedAction compose(const std::vector<std::string>& list, char gender, std::string_view args,
                           int view) {
        actor.s.lists.Actions = list;
        actor.s.MyUser.Gender = gender;
        return ComposeAction(actor.s, 1, args, view);
    }

    // Declared ahead of the actor, which is built on it and must be destroyed first. Five nodes
    // are just enough for the actor and the four records.
    Installation inst{Installation::Options{.maxNodes = 5}};
    FeatureNode actor{inst, 1, "Zed Actor"};
};

TEST_F(Compose, ChoosesTheFormAndFallsBack) {
    const std::vector<std::string> smile = {"smile     0  f0", "smile     3  f3"};
    const std::vector<std::string> smileAll = {"smile     0  f0", "smile     3  f3",
                                               "smile     4  f4", "smile    -1  f-1 `2"};
    // The lines are not in order of form number: form 2 comes last and is still found, so a form
    // is chosen by its number and not by its position.
    const std::vector<std::string> hug = {"hug       0  f0", "hug       1  f1", "hug       5  f5",
                                          "hug       6  f6", "hug       2  f2 `2"};
    const std::vector<std::string> hugOne = {"hug       0  f0", "hug       1  f1"};
    const std::vector<std::string> hugZero = {"hug       0  f0"};
    struct Case {
        const char* what;
        std::vector<std::string> list;
        char gender;
        const char* args;
        std::string want;
    };
    // The actor's gender picks the form, not the target's. Without arguments it is 3 for M, 4 for
    // F and 0 for others; with a target 5, 6 or 1; with a target and a second word 2; with text
    // that names nobody -1. Forms 3 and 4 fall back to 0, forms 5 and 6 to 1 and then 0, and form
    // 2 straight to 0: "ann rose" with only forms 0 and 1 in the list gives "f0", not "f1".
    const Case cases[] = {
        {"male, no arguments", smile, 'M', "", "f3"},
        {"female without form 4", smile, 'F', "", "f0"},
        {"female with form 4", smileAll, 'F', "", "f4"},
        {"neither M nor F", smileAll, 'X', "", "f0"},
        {"lower-case f is not F", smileAll, 'f', "", "f0"},
        {"free text", smileAll, 'M', "at the moon", "f-1 at the moon"},
        {"target, male", hug, 'M', "bob", "f5"},
        {"target, female", hug, 'F', "BOB", "f6"},
        {"target, other", hug, 'X', "bob", "f1"},
        {"target and word", hug, 'M', "ann rose", "f2 rose"},
        {"only the second word is free", hug, 'M', "ann red rose", "f2 red"},
        {"two spaces: empty second word", hug, 'M', "ann  rose", "f5"},
        {"form 6 falls back to 1", hugOne, 'F', "ann", "f1"},
        {"form 5 falls back to 1, then 0", hugZero, 'M', "ann", "f0"},
        {"form 2 falls back to 0", hugOne, 'M', "ann rose", "f0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComposedAction r = compose(c.list, c.gender, c.args, ActorView);
        EXPECT_FALSE(r.NoForm);
        EXPECT_EQ(c.want, r.text);
    }
}

TEST_F(Compose, NoFormWhenNeitherTheFormNorAFallbackHasALine) {
    // A woman without arguments needs form 4 or 0; the men's form 3 is no substitute. The next
    // check shows that free text has no fallback at all, not even to form 0.
    EXPECT_TRUE(compose({"smile     3  f3"}, 'F', "", ActorView).NoForm);
    EXPECT_TRUE(compose({"smile     0  f0"}, 'M', "at the moon", ActorView).NoForm);
    EXPECT_TRUE(compose({"smile     0  f0"}, 'M', "at the moon", OthersView).NoForm);
    // Form numbers outside -1..6 are no forms.
    EXPECT_TRUE(compose({"smile     7  f7", "smile    -2  f-2"}, 'X', "", ActorView).NoForm);
}

TEST_F(Compose, TargetViewIsEmptyOnlyForFormsWithoutATarget) {
    const std::vector<std::string> list = {"hug       0  `0 hug`s `1l."};
    ComposedAction none = compose(list, 'M', "", TargetView);
    EXPECT_EQ("", none.text);
    // An empty text without NoForm means that there is nobody to address, which is not the same as
    // an action lacking a line.
    EXPECT_FALSE(none.NoForm);
    EXPECT_EQ("", compose(list, 'M', "the air", TargetView).text);
    // A target chosen with only a form-0 line: the target still gets its view.
    EXPECT_EQ("[37]Zed[39] hugs you.", compose(list, 'M', "ann", TargetView).text);
}

TEST_F(Compose, NamesAndPronounsOfActorAndTarget) {
    // Form 1 ends in "!" and forms 5 and 6 in a full stop, so the last character of a result tells
    // whether the form for neither M nor F was used.
    const std::vector<std::string> list = {
        "pat       1  `0 pat`s `1 on `his1 head; `1 smile`s at `him!",
        "pat       5  `0 pat`s `1 on `his1 head; `1 smile`s at `him.",
        "pat       6  `0 pat`s `1 on `his1 head; `1 smile`s at `him."};
    struct Case {
        char gender;
        const char* args;
        int view;
        const char* want;
    };
    // The ending "`s" depends on the view alone, not on the verb's subject: the actor reads "Ann
    // smile" and the target "You smiles". A name is preceded by [38] for F and by [37] for any
    // other letter, while "You" carries no colour.
    const Case cases[] = {
        {'M', "ann", ActorView, "You pat [38]Ann[39] on her head; [38]Ann[39] smile at you."},
        {'M', "ann", TargetView, "[37]Zed[39] pats You on your head; You smiles at him."},
        {'M', "bob", OthersView,
         "[37]Zed[39] pats [37]Bob[39] on his head; [37]Bob[39] smiles at him."},
        {'F', "bob", OthersView,
         "[38]Zed[39] pats [37]Bob[39] on his head; [37]Bob[39] smiles at her."},
        {'F', "ann", TargetView, "[38]Zed[39] pats You on your head; You smiles at her."},
        // "They": the name in the colour of all but women, their and them, form 1 for an
        // actor who is neither M nor F.
        {'M', "sam", ActorView, "You pat [37]Sam[39] on their head; [37]Sam[39] smile at you."},
        {'F', "sam", OthersView,
         "[38]Zed[39] pats [37]Sam[39] on their head; [37]Sam[39] smiles at her."},
        {'X', "ann", TargetView, "[37]Zed[39] pats You on your head; You smiles at them!"},
        {'x', "sam", OthersView,
         "[37]Zed[39] pats [37]Sam[39] on their head; [37]Sam[39] smiles at them!"},
        // A letter nobody here knows: his and him, as for any caller not female.
        {'X', "nat", OthersView,
         "[37]Zed[39] pats [37]Nat[39] on his head; [37]Nat[39] smiles at them!"},
        {'N', "ann", OthersView,
         "[37]Zed[39] pats [38]Ann[39] on her head; [38]Ann[39] smiles at him!"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.want);
        EXPECT_EQ(c.want, compose(list, c.gender, c.args, c.view).text);
    }
}

TEST_F(Compose, TheWindowOfElevenLines) {
    std::vector<std::string> list = {"wave      0  first"};
    // These lines carry the wanted form 3 under another name, so a lookup that compared only the
    // form would return "not mine".
    for (int i = 0; i < 9; ++i) list.push_back("other     3  not mine");
    list.push_back("wave      0  tenth after");     // line 11: inside the window, and later
    list.push_back("wave      3  eleventh after");  // line 12: outside
    EXPECT_EQ("tenth after", compose(list, 'M', "", ActorView).text);
}

TEST_F(Compose, AHandleOfNoNodeIsFreeText) {
    actor.s.lists.Actions = {"hug       1  `0 hug`s `1."};
    actor.s.MyUser.Gender = 'X';
    ComposedAction before = ComposeAction(actor.s, 1, "bob", OthersView);
    EXPECT_EQ("[37]Zed[39] hugs [37]Bob[39].", before.text);
    // With Bob's record gone the same word no longer names a target. It asks for form -1, which
    // the list lacks, so the result changes from a sentence to NoForm.
    ClearNode(actor.s.board, 2);
    EXPECT_TRUE(ComposeAction(actor.s, 1, "bob", OthersView).NoForm);  // now free text
}

TEST_F(Compose, FindActionByFirstWord) {
    actor.s.lists.Actions = {"smile     0  a", "smile     3  b", "HuG       0  c",
                             "verylongn 0  d"};
    struct Case {
        const char* line;
        int want;
    };
    // The whole first word has to match: "smiles" does not find "smile", and "verylongname" is not
    // cut down to the nine characters a list name can hold. A leading blank makes the first word
    // empty. The result is the action's first line counted from 1, so "hug" gives 3.
    const Case cases[] = {
        {"smile", 1},         {"SMILE at you", 1}, {"hug bob", 3}, {"hUg", 3}, {"verylongn x", 4},
        {"verylongname", -1}, {"smiles", -1},      {" smile", -1}, {"", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        EXPECT_EQ(c.want, FindAction(actor.s, c.line));
    }
    // A missing list is five empty lines: nothing is found, not even an empty first word.
    actor.s.lists.Actions = std::vector<std::string>(5);
    EXPECT_EQ(-1, FindAction(actor.s, " smile"));
    EXPECT_EQ(-1, FindAction(actor.s, "smile"));
}

TEST_F(Compose, ListActionsRowsOfEightAndAPauseAfterNineteenRows) {
    std::vector<std::string> list;
    // 168 actions make 21 rows of eight, enough to pass the pause after row 19 and too few to
    // reach a second one.
    for (int i = 0; i < 8 * 21; ++i) {
        std::string name = "act" + std::to_string(i);
        name.resize(9, ' ');
        list.push_back(name + " 0  x");
        list.push_back(name + " 3  y");  // the second line of the same action is not listed
    }
    actor.s.lists.Actions = list;
    // The key that answers the More prompt is queued beforehand, since ListActions stops for it
    // before it returns. The out() that follows discards earlier output, so that the searches
    // below see the list alone.
    actor.keys("C");
    actor.out();
    ListActions(actor.s);
    const std::string sent = actor.out();
    EXPECT_NE(std::string::npos,
              sent.find("\r\n\r\n[120]\r\n[121]\r\n\r\n    act0     act1     act2"));
    EXPECT_NE(std::string::npos, sent.find("act7     \r\n    act8     "));
    EXPECT_EQ(std::string::npos, sent.find("act0     act0"));
    // The prompt comes once, after the 19th row (names 144..151) and before the 20th.
    const size_t more = sent.find("- More -");
    // Fatal, because the position is used below: with npos, more + 1 would wrap round to 0 and the
    // comparison with "act151" would hold without a prompt.
    ASSERT_NE(std::string::npos, more);
    EXPECT_EQ(std::string::npos, sent.find("- More -", more + 1));
    EXPECT_LT(sent.find("act151"), more);
    EXPECT_GT(sent.find("act152"), more);
    EXPECT_NE(std::string::npos, sent.find("act167   \r\n\r\n"));
}

// ---- Sending: three callers in one installation ---------------------------------------

class ActionScenario : public test::ThreeCallers {
protected:
    void SetUp() override {
        enterAll([](FeatureNode& n) {
            // Ann gets form 6, whose "tight" sets it apart from form 5. "hug" has no form 3 or 4,
            // so without a target it ends at form 0.
            n.s.lists.Actions = {"hug       0  `0 hug`s the air.", "hug       5  `0 hug`s `1l.",
                                 "hug       6  `0 hug`s `1l tight.", "smile     0  `0 smile`s."};
        });
    }
};

TEST_F(ActionScenario, TargetInTheSameRoom) {
    ActionLine(ann.s, "hug bob");
    EXPECT_EQ("\r\n[39]You hug [37]Bob[39] tight.\r\n", ann.out());
    // Taken before Pending, which moves Cy's reading position past the messages it returns.
    const int32_t mark = cy.s.ring.CurrMsg();
    std::vector<MessageRecord> sent = test::Pending(cy.s);
    cy.s.ring.MoveTo(mark);  // Cy reads them again below, through the chat's handling
    ASSERT_EQ(2u, sent.size());
    // One action with a target puts two messages on the ring, and Cy's node receives both.
    // Choosing between them is left to delivery: Bob is shown "hugs you", Cy only the sentence for
    // the others.
    EXPECT_EQ((std::vector<std::string>{"A2", "A3"}), test::Types(sent));
    for (const MessageRecord& m : sent) {
        EXPECT_EQ(2, m.TargetNode);
        EXPECT_EQ(0, m.TargetRoom);
    }
    EXPECT_NE(std::string::npos, test::Deliver(bob).find("[39][38]Ann[39] hugs you tight."));
    std::string others = test::Deliver(cy);
    EXPECT_NE(std::string::npos, others.find("[39][38]Ann[39] hugs [37]Bob[39] tight."));
    EXPECT_EQ(std::string::npos, others.find("hugs you"));
    // Ann already had her own view from ActionLine, so her messages must not come back to her.
    EXPECT_EQ(std::string::npos, test::Deliver(ann).find("hug"));
}

TEST_F(ActionScenario, TargetInAnotherRoomSeesNothing) {
    JoinCmd(bob.s, "");  // Bob opens his own room
    ASSERT_EQ(2, bob.room());
    // Clears the messages that Bob's move caused, so that only the action is left to deliver.
    drainAll();
    // The target is found although he is in another room: Ann's room reads about the hug with his
    // name in it, while Bob himself is shown nothing.
    ActionLine(ann.s, "hug bob");
    EXPECT_EQ(std::string::npos, test::Deliver(bob).find("hug"));
    EXPECT_NE(std::string::npos, test::Deliver(cy).find("[38]Ann[39] hugs [37]Bob[39] tight."));
}

TEST_F(ActionScenario, WithoutATargetOnlyA1IsSent) {
    ActionLine(bob.s, "smile");
    EXPECT_EQ((std::vector<std::string>{"A1"}), test::Types(test::Pending(ann.s)));
    ActionLine(bob.s, "hug");  // form 3 is missing: form 0, still no target
    // The earlier Pending consumed the first message, so a single A1 here belongs to the second
    // action.
    EXPECT_EQ((std::vector<std::string>{"A1"}), test::Types(test::Pending(ann.s)));
}

TEST_F(ActionScenario, RefusedLinesSendNothing) {
    // "hug bob" alone would be sent, as the first scenario shows; the added "^" gets the whole
    // line refused with text 58.
    ActionLine(ann.s, "hug bob ^");
    EXPECT_EQ("\r\n[58]\r\n", ann.out());
    // Without a target Ann needs form 4 or 0, and this list has neither. She gets text 119, and
    // the check on Bob's ring below covers both refused lines.
    ann.s.lists.Actions = {"hug       5  only for men"};
    ActionLine(ann.s, "hug");
    EXPECT_EQ("\r\n[119]\r\n", ann.out());
    EXPECT_TRUE(test::Pending(bob.s).empty());
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

// The list the installation ships: every line must be reachable by the lookup, or an action
// silently loses a form.
TEST(BundledActionList, EveryLineCountsForItsAction) {
    const std::vector<std::string> lines = ReadAllLines(MX_SOURCE_DIR "/data/MURMURIX.LST");
    // An empty list would let the loop pass without checking a single line.
    ASSERT_FALSE(lines.empty());
    std::map<std::string, size_t> first;
    std::map<std::string, std::set<int>> forms;
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(lines[i]);
        const ActionListLine l = ParseActionListLine(lines[i]);
        // Trimmed and in one case, as the lookup ignores both the padding and the case of a name.
        const std::string name = TrimUpper(l.name);
        ASSERT_FALSE(name.empty());
        // at() throws on a line too short to have these columns, which fails the test instead of
        // reading beyond the string.
        EXPECT_EQ(' ', lines[i].at(11));  // columns 12-13 are blank: text starts at 14
        EXPECT_EQ(' ', lines[i].at(12));
        EXPECT_GE(l.form, -1);
        EXPECT_LE(l.form, 6);
        EXPECT_FALSE(l.text.empty());
        // emplace leaves an existing entry alone, so the map keeps the index of the action's first
        // line.
        first.emplace(name, i);
        // A distance of 10 is the eleventh line of the window: an action starting at index 20 may
        // have lines up to index 30.
        EXPECT_LE(i - first[name], 10u) << "outside the action's window";
        // insert reports false for a form already seen. The lookup takes the later of two such
        // lines, so the earlier one could not be reached.
        EXPECT_TRUE(forms[name].insert(l.form).second) << "a second line for one form";
    }
}

}  // namespace
}  // namespace mx
