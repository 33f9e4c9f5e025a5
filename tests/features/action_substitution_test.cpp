#include "features/action_substitution.h"

#include <gtest/gtest.h>

#include "features/actions.h"

namespace mx {
namespace {

ActionNames names(bool actorFemale, bool targetFemale, std::string freeWord = "<F>") {
    ActionNames n;
    n.actor = "<A>";
    n.target = "<T>";
    n.freeWord = std::move(freeWord);
    n.actorFemale = actorFemale;
    n.targetFemale = targetFemale;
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
        const ActionNames n = names(false, true);
        EXPECT_EQ(c.actor, Substitute(c.code, ActorView, n));
        EXPECT_EQ(c.target, Substitute(c.code, TargetView, n));
        EXPECT_EQ(c.others, Substitute(c.code, OthersView, n));
    }
}

TEST(Substitute, PronounsFollowTheirOwnPersonsGender) {
    struct Case {
        const char* code;
        bool actorFemale, targetFemale;
        const char* actor;
        const char* others;
    };
    const Case cases[] = {
        {"`his", true, false, "your", "her"},
        {"`him", true, false, "you", "her"},
        {"`his1", true, false, "his", "his"},
        {"`him1", true, false, "him", "him"},
        {"`his `his1", false, false, "your his", "his his"},
        {"`him `him1", true, true, "you her", "her her"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        const ActionNames n = names(c.actorFemale, c.targetFemale);
        EXPECT_EQ(c.actor, Substitute(c.code, ActorView, n));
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
        EXPECT_EQ(c.want, Substitute(c.templ, c.view, names(false, true, c.freeWord)));
    }
}

TEST(ReplaceAllNoCase, MatchesAnyCaseAndNeverRescans) {
    struct Case {
        const char* text;
        const char* find;
        const char* with;
        const char* want;
    };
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
