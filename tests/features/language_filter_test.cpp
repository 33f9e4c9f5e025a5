#include "features/language_filter.h"

#include <gtest/gtest.h>

#include "support/fake_platform.h"
#include "visit/session.h"

namespace mx {
namespace {

struct Filter {
    explicit Filter(std::vector<std::string> words, int16_t cussBuffer = 1) : s(platform) {
        s.board.Cfg.CussBuffer = cussBuffer;
        s.lists.BadWords = std::move(words);
    }
    bool refuses(std::string_view line) { return LanguageFilter(s, line); }
    test::FakePlatform platform;
    Session s;
};

TEST(LanguageFilter, WordAndSubstringEntries) {
    struct Case {
        std::vector<std::string> list;
        const char* line;
        bool refused;
    };
    const Case cases[] = {
        // A word entry matches a whole word in any case, and nothing that only contains it.
        {{"DARN"}, "darn it", true},
        {{"DARN"}, "Darn it", true},
        {{"DARN"}, "oh DARN", true},
        {{"DARN"}, "darned", false},
        {{"DARN"}, "darn!", false},
        {{"DARN"}, "undarnable", false},
        // A substring entry is found anywhere.
        {{"`DARN"}, "undarnable", true},
        {{"`DARN"}, "darn!", true},
        {{"`DARN"}, "DaRn", true},
        {{"`DARN"}, "dar n", false},
        // The grave accent alone is found in every line.
        {{"`"}, "hello", true},
        // An empty entry equals the empty word of two spaces or a space at either end.
        {{""}, "a  b", true},
        {{""}, " a", true},
        {{""}, "a ", true},
        {{""}, "a b", false},
        // Later entries are searched too.
        {{"HECK", "`DARN", "DRAT"}, "well drat", true},
        {{"HECK", "`DARN", "DRAT"}, "all fine here", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Filter f(c.list);
        EXPECT_EQ(c.refused, f.refuses(c.line));
    }
}

TEST(LanguageFilter, OffWhenCussBufferIsOff) {
    Filter f({"DARN", "`DARN", "`", ""}, 0);
    EXPECT_FALSE(f.refuses("darn  it"));
    EXPECT_FALSE(f.refuses("undarnable"));
}

TEST(LanguageFilter, EmptyListRefusesNothing) {
    Filter f({});
    EXPECT_FALSE(f.refuses("darn it"));
    EXPECT_FALSE(f.refuses(" "));
}

}  // namespace
}  // namespace mx
