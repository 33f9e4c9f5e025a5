// Texts of the board as the page gets them: CP437 as Unicode, colour codes as runs, and the
// escapes that keep a handle or line from becoming markup or script.
#include "web/shown_text.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(ShownText, Cp437AsUnicodeAndCodesAsColours) {
    EXPECT_EQ("\xE2\x95\x94\xE2\x95\x90 Caf\xC3\xA9 \xE2\x99\xA5",
              Utf8Of("\xC9\xCD Caf\x82 \x03"));  // box corner, line, é, heart
    const std::vector<ColourRun> runs = ColourRuns("@0E@Ann@07@> hi @1F@there@CLS@!");
    ASSERT_EQ(3u, runs.size());
    EXPECT_EQ(14, runs[0].fg);
    EXPECT_EQ("Ann", runs[0].text);
    EXPECT_EQ(7, runs[1].fg);
    EXPECT_EQ("> hi ", runs[1].text);
    EXPECT_EQ(15, runs[2].fg);
    EXPECT_EQ(1, runs[2].bg);
    EXPECT_EQ("there!", runs[2].text);
    EXPECT_EQ("Bob's room", PlainText("@0C@Bob's room   "));
}

TEST(ShownText, NothingTheBoardHoldsBecomesMarkup) {
    struct Case {
        std::string in, html, json;
    };
    const std::vector<Case> cases = {
        {"<script>Eve", "&lt;script&gt;Eve", "\"\\u003cscript\\u003eEve\""},
        {"a\"b'c&d", "a&quot;b&#39;c&amp;d", "\"a\\\"b'c\\u0026d\""},
        {"</script><!--", "&lt;/script&gt;&lt;!--", "\"\\u003c/script\\u003e\\u003c!--\""},
        {"line\nbreak\\", "line\nbreak\\", "\"line\\u000abreak\\\\\""},
        {"\xE2\x80\xA8", "\xE2\x80\xA8", "\"\\u2028\""},
        {"bad \xC0\xAF utf8", "bad \xC0\xAF utf8", "\"bad \xEF\xBF\xBD\xEF\xBF\xBD utf8\""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.json, JsonString(c.in)) << c.in;
        EXPECT_EQ(c.html, HtmlEscape(c.in)) << c.in;
    }
}

TEST(ShownText, TypedTextCannotCarryCodesOrControls) {
    EXPECT_EQ("Caf\x82 0Cok?", Cp437OfTyped("Caf\xC3\xA9 @0C@ok\x01\xE2\x82\xAC"))
        << "the colour code's @ and controls are left out, a euro sign has no CP437 form";
    EXPECT_EQ("?", Cp437OfTyped("\xC2\x80"));  // U+0080 never becomes the control mark
}

}  // namespace
}  // namespace mx
