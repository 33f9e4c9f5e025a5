/*
 * Checks the text work behind chat actions: template sentences with backquote codes become one
 * sentence for the actor, one for the target and one for the others in the room. The tests begin
 * with single codes and go on to whole sentences, where the order of the replacement passes
 * decides the result. Replacing without regard to case and splitting a list line into its columns
 * are checked on their own. Names are angle-bracket placeholders, so an expected string shows
 * which value was put in. No node or data file is needed.
 */
#include "features/action_substitution.h"

#include <gtest/gtest.h>

#include "features/actions.h"

namespace mx {
namespace {

constexpr Pronouns kHe = Pronouns::HisHim, kShe = Pronouns::HerHer, kThey = Pronouns::TheirThem;

// A placeholder cannot be mistaken for a word of the template: "<T>'s" can only come from the
// target's name. The free word is a parameter because the pass-order test puts codes into it.
ActionNames names(Pronouns actor, Pronouns target, std::string freeWord = "<F>") {
    ActionNames n;
    n.actor = "<A>";
    n.target = "<T>";
    n.freeWord = std::move(freeWord);
    n.actorPronouns = actor;
    n.targetPronouns = target;
    return n;
}

TEST(Substitute, EveryCodeInEveryView) {
    // Male actor, female target: every gendered word is told apart from its opposite.
    struct Case {
        const char* code;
        const char* actor;
        const char* target;
        const char* others;
    };
    // Where one code begins another, the longer one must win: with "`0" replaced ahead of "`0l's"
    // the actor would read "Youl's" instead of "your". The verb endings are tried on a stem, so
    // "ha`v" shows "ve" and "s" joining up to "have" and "has".
    const Case cases[] = {
        {"`0l's", "your", "<A>'s", "<A>'s"}, {"`0's", "Your", "<A>'s", "<A>'s"},
        {"`0l", "you", "<A>", "<A>"},        {"`0", "You", "<A>", "<A>"},
        {"`1l's", "<T>'s", "your", "<T>'s"}, {"`1's", "<T>'s", "Your", "<T>'s"},
        {"`1l", "<T>", "you", "<T>"},        {"`1", "<T>", "You", "<T>"},
        {"`2", "<F>", "<F>", "<F>"},         {"ha`v", "have", "has", "has"},
        {"hug`s", "hug", "hugs", "hugs"},    {"kiss`es", "kiss", "kisses", "kisses"},
        {"`is1", "is", "are", "is"},         {"`is", "are", "is", "is"},
        {"`his1", "her", "your", "her"},     {"`his", "your", "his", "his"},
        {"`him1", "her", "you", "her"},      {"`him", "you", "him", "him"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ActionNames n = names(kHe, kShe);
        EXPECT_EQ(c.actor, Substitute(c.code, ActorView, n));
        EXPECT_EQ(c.target, Substitute(c.code, TargetView, n));
        EXPECT_EQ(c.others, Substitute(c.code, OthersView, n));
    }
}

// Every row of the table with a neutral actor and a neutral target, in all three views: the
// pronouns become their and them, the names, the forms of "to be" and the verb endings stay
// as they are (their subject is a name or "you", never a pronoun).  The table must hold
// exactly these codes, so a row added later is checked here too.
TEST(Substitute, EveryCodeWithANeutralActorAndTarget) {
    struct Case {
        const char* code;
        const char* actor;
        const char* target;
        const char* others;
    };
    const Case cases[] = {
        {"`0l's", "your", "<A>'s", "<A>'s"},
        {"`0's", "Your", "<A>'s", "<A>'s"},
        {"`0l", "you", "<A>", "<A>"},
        {"`0", "You", "<A>", "<A>"},
        {"`1l's", "<T>'s", "your", "<T>'s"},
        {"`1's", "<T>'s", "Your", "<T>'s"},
        {"`1l", "<T>", "you", "<T>"},
        {"`1", "<T>", "You", "<T>"},
        {"`2", "<F>", "<F>", "<F>"},
        {"`v", "ve", "s", "s"},
        {"`s", "", "s", "s"},
        {"`es", "", "es", "es"},
        {"`is1", "is", "are", "is"},
        {"`is", "are", "is", "is"},
        {"`his1", "their", "your", "their"},
        {"`his", "your", "their", "their"},
        {"`him1", "them", "you", "them"},
        {"`him", "you", "them", "them"},
    };
    const std::vector<SubstitutionRow>& table = SubstitutionTable();
    // Fatal, because the loop below runs to table.size() and uses the same index for cases: a
    // longer table would read past the end of the array.
    ASSERT_EQ(std::size(cases), table.size());
    const ActionNames n = names(kThey, kThey);
    for (size_t i = 0; i < table.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.code);
        // This compares the order of the rows as well as their text. "`his" handled ahead of
        // "`his1" would leave a stray digit, as in "their1".
        EXPECT_STREQ(table[i].code, c.code);
        // The code alone, and inside a sentence as the action list writes it.
        const std::string sentence = std::string("[") + c.code + "]";
        // Indexed by the view constants themselves, so the test relies on ActorView, TargetView
        // and OthersView being 0, 1 and 2.
        const char* views[3] = {c.actor, c.target, c.others};
        for (int view : {ActorView, TargetView, OthersView}) {
            EXPECT_EQ(views[view], Substitute(c.code, view, n)) << "view " << view;
            // The brackets touch the code on both sides and must survive: for "`s" in the actor's
            // view the result is "[]".
            EXPECT_EQ(std::string("[") + views[view] + "]", Substitute(sentence, view, n));
        }
    }
}

// A sentence from the shipped list in each view, for each person neutral in turn: the verb
// agrees with its subject, the pronouns with their own person.
TEST(Substitute, NeutralSentences) {
    struct Case {
        const char* templ;
        Pronouns actor, target;
        const char* actorView;
        const char* targetView;
        const char* othersView;
    };
    // In the second sentence "`1" is the subject of "`is1", so the target reads "You are glad" and
    // the others "<T> is glad"; being neutral does not make the verb plural. In the third both
    // people are neutral, and the others get "them and them": the pronouns alone do not tell the
    // two apart.
    const Case cases[] = {
        {"`0 put`s `his arm around `1l.", kThey, kShe, "You put your arm around <T>.",
         "<A> puts their arm around you.", "<A> puts their arm around <T>."},
        {"`0 squeeze`s `his1 hand; `1 `is1 glad.", kHe, kThey,
         "You squeeze their hand; <T> is glad.", "<A> squeezes your hand; You are glad.",
         "<A> squeezes their hand; <T> is glad."},
        {"`0 `is proud of `him1 and `him.", kThey, kThey, "You are proud of them and you.",
         "<A> is proud of you and them.", "<A> is proud of them and them."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        const ActionNames n = names(c.actor, c.target);
        EXPECT_EQ(c.actorView, Substitute(c.templ, ActorView, n));
        EXPECT_EQ(c.targetView, Substitute(c.templ, TargetView, n));
        EXPECT_EQ(c.othersView, Substitute(c.templ, OthersView, n));
    }
}

TEST(PronounsOf, LettersAndUnknownOnes) {
    EXPECT_EQ(kHe, PronounsOf('M'));
    EXPECT_EQ(kShe, PronounsOf('F'));
    EXPECT_EQ(kThey, PronounsOf('X'));
    // The letter's case counts: 'f' and 'x' end up with his and him, just like a blank or a zero
    // byte, so a record with an unknown letter still gets a pronoun.
    for (char unknown : {' ', '\0', 'N', 'f', 'x', '?'}) EXPECT_EQ(kHe, PronounsOf(unknown));
}

TEST(Substitute, PronounsFollowTheirOwnPersonsGender) {
    struct Case {
        const char* code;
        Pronouns actor, target;
        const char* actorView;
        const char* others;
    };
    // Codes without a digit follow the actor, those ending in 1 the target. With two men "`his
    // `his1" gives the actor "your his": only the actor's own pronoun moves to the second person,
    // even when both genders are the same.
    const Case cases[] = {
        {"`his", kShe, kHe, "your", "her"},
        {"`him", kShe, kHe, "you", "her"},
        {"`his1", kShe, kHe, "his", "his"},
        {"`him1", kShe, kHe, "him", "him"},
        {"`his `his1", kHe, kHe, "your his", "his his"},
        {"`him `him1", kShe, kShe, "you her", "her her"},
        {"`his `his1", kThey, kShe, "your her", "their her"},
        {"`him `him1", kShe, kThey, "you them", "her them"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ActionNames n = names(c.actor, c.target);
        EXPECT_EQ(c.actorView, Substitute(c.code, ActorView, n));
        EXPECT_EQ(c.others, Substitute(c.code, OthersView, n));
    }
}

TEST(Substitute, WholeSentencesAndPassOrder) {
    struct Case {
        const char* templ;
        std::string freeWord;
        int view;
        const char* want;
    };
    // A code inside the free word is replaced or kept according to its place in the passes. "`2"
    // first becomes "`s", which the later pass for "`s" turns into "s" for the others and into
    // nothing for the actor, hence "You say " with its trailing blank. "`1" stays as typed because
    // its pass is over, and "`2" because a pass does not search what it has just inserted. Codes
    // match in any case, but the replacement is not adapted to it: "GIVE`S" becomes "GIVEs".
    const Case cases[] = {
        {"`0 hug`s `1 and squeeze`s `his1 hand.", "", ActorView,
         "You hug <T> and squeeze her hand."},
        {"`0 hug`s `1 and squeeze`s `his1 hand.", "", TargetView,
         "<A> hugs You and squeezes your hand."},
        {"`0 hug`s `1l's cat.", "", OthersView, "<A> hugs <T>'s cat."},
        {"`0 GIVE`S `1 A `2.", "rose", OthersView, "<A> GIVEs <T> A rose."},  // codes in capitals
        {"`0L'S turn", "", ActorView, "your turn"},
        // A free word is inserted once and then only seen by the later passes.
        {"`0 say`s `2", "`s", OthersView, "<A> says s"},
        {"`0 say`s `2", "`s", ActorView, "You say "},
        {"`0 say`s `2", "`1", OthersView, "<A> says `1"},
        {"`0 say`s `2", "`2", OthersView, "<A> says `2"},
        {"no codes at all", "", TargetView, "no codes at all"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.templ);
        EXPECT_EQ(c.want, Substitute(c.templ, c.view, names(kHe, kShe, c.freeWord)));
    }
}

TEST(ReplaceAllNoCase, MatchesAnyCaseAndNeverRescans) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        const char* want;
    };
    // The search runs from left to right and goes on behind each match: in "aaa" the first two
    // letters become "b" and the third is left, giving "ba". An empty search string matches
    // nothing and returns the text unchanged.
    const Case cases[] = {
        {"aXbx", "x", "-", "a-b-"},
        {"xx", "x", "xx", "xxxx"},  // inserted text is not searched again
        {"aaa", "aa", "b", "ba"},
        {"Hello", "HELLO", "bye", "bye"},
        {"abc", "", "z", "abc"},
        {"", "x", "z", ""},
        {"ab", "abc", "z", "ab"},
        {"\x80x\x80", "\x80", "!", "!x!"},  // bytes above 127 compare as they are
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.want, ReplaceAllNoCase(c.text, c.find, c.with));
    }
}

TEST(ParseActionListLine, ReadsByColumn) {
    struct Case {
        const char* line;
        const char* name;
        int form;
        const char* text;
    };
    // Counting from 0, characters 0 to 8 are the name, 9 and 10 the form, and the text starts at
    // 13. The name keeps its padding, so "hug" comes back nine characters long and has to be
    // trimmed before it is compared with a typed word. A line that ends early yields what it has:
    // "short" gives an unpadded name, form 0 and no text.
    const Case cases[] = {
        {"hug       5  `0 hug`s `1.", "hug      ", 5, "`0 hug`s `1."},
        {"smile    -1  `0 smile`s at `2.", "smile    ", -1, "`0 smile`s at `2."},
        {"wave     xx  text", "wave     ", 0, "text"},  // not a number: form 0
        {"wave      3", "wave     ", 3, ""},
        {"short", "short", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        ActionListLine l = ParseActionListLine(c.line);
        EXPECT_EQ(c.name, l.name);
        EXPECT_EQ(c.form, l.form);
        EXPECT_EQ(c.text, l.text);
    }
}

}  // namespace
}  // namespace mx
