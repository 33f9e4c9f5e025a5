/*
 * Pins down the edge cases of the text helpers: splitting into words, trimming, and two ways of
 * reading numbers, one lenient and one strict.
 */
#include "util/strings.h"

#include <gtest/gtest.h>

namespace mx {

TEST(GetWord, SplitsAtEverySpace) {
    struct Case {
        const char* text;
        int n;
        const char* want;
        int status;
    };
    // Each single space ends a word, so "a  b" has an empty word 2 with status 0, while word 4
    // lies past the end and gives status 1.
    const Case cases[] = {
        {"a  b", 1, "a", 0}, {"a  b", 2, "", 0}, {"a  b", 3, "b", 0}, {"a  b", 4, "", 1},
        {"", 1, "", 1},      {"one", 0, "", 1},  {"one", 256, "", 1}, {"/join room", 2, "room", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " #" + std::to_string(c.n));
        // Neither expected status is 9, so a call that leaves status unset fails.
        int16_t status = 9;
        EXPECT_EQ(c.want, GetWord(c.text, c.n, status));
        EXPECT_EQ(c.status, status);
    }
}

TEST(Trim, OnlySpaces) {
    EXPECT_EQ("a\tb", Trim("  a\tb "));
    EXPECT_EQ("C:\\RAM\\", TrimUpper(" c:\\ram\\ "));
    EXPECT_EQ("", Trim("    "));
}

TEST(LeadingNumber, NumberRule) {
    EXPECT_EQ(12, LeadingNumber("  12 nodes"));
    EXPECT_EQ(0, LeadingNumber("letters"));
    EXPECT_EQ(-3.5, LeadingNumber("-3.5x"));
    EXPECT_EQ(0, LeadingNumber("-"));
}

TEST(WholeNumber, AllOfTheTextAndInRange) {
    struct Case {
        const char* text;
        bool taken;
        int value;
    };
    for (const Case& c :
         {Case{"255", true, 255}, Case{"1", true, 1}, Case{"0", false, 7}, Case{"256", false, 7},
          Case{"", false, 7}, Case{"12x", false, 7}, Case{" 12", false, 7}, Case{"+5", false, 7},
          Case{"-1", false, 7}, Case{"99999999999", false, 7}}) {
        // A refused text must leave the 7 in place; the limits 1 and 255 are themselves accepted.
        int value = 7;
        EXPECT_EQ(c.taken, WholeNumber(c.text, 1, 255, value)) << c.text;
        EXPECT_EQ(c.value, value) << c.text;
    }
}

}  // namespace mx
