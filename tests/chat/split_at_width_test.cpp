#include "chat/split_at_width.h"

#include <gtest/gtest.h>

#include <string>

namespace mx {
namespace {

TEST(SplitAtWidth, CutsAtTheLastSpaceBeforeTheWidth) {
    const std::string words65 = std::string(60, 'a') + " bcd";  // 64 characters
    struct Case {
        std::string text;
        int width;
        std::string first, rest;
    };
    const Case cases[] = {
        {"hello world", 66, "hello", "world"},  // every space before the width
        {"one two three", 66, "one two", "three"},
        {"one two three", 6, "one", "two three"},  // the space at 8 lies beyond 6
        {"one two three", 8, "one", "two three"},  // a space at the width is beyond it
        {"one two three", 9, "one two", "three"},
        {"nospaceatall", 5, "nospaceatall", ""},  // no space: everything is first
        {"abcdefgh ij", 5, "", "abcdefgh ij"},    // first space at or beyond width
        {"   abc", 2, "", "abc"},                 // ... rest loses its leading spaces
        {"abc   def", 66, "abc", "def"},          // runs of spaces are trimmed away
        {"abc ", 66, "abc", ""},
        {words65 + "e", 66, std::string(60, 'a'), "bcde"},  // the carried word of a wrap
        {std::string(66, 'x'), 66, std::string(66, 'x'), ""},
        {std::string(65, 'x') + " ", 66, "", std::string(65, 'x') + " "},
        {"", 66, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("'" + c.text + "' at " + std::to_string(c.width));
        std::string first = "stale", rest = "stale";
        SplitAtWidth(c.text, first, rest, c.width);
        EXPECT_EQ(c.first, first);
        EXPECT_EQ(c.rest, rest);
    }
}

}  // namespace
}  // namespace mx
