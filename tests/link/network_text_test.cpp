/*
 * Checks the text conversions between the network and the message ring. RingText turns UTF-8 with
 * IRC formatting codes into plain CP437 bytes, SplitForRing breaks a long text into parts of a
 * given width, and NetworkText goes back from ring bytes to UTF-8. Each is called on its own with
 * fixed input.
 */
#include "link/network_text.h"

#include <gtest/gtest.h>

#include <string>

namespace mx {
namespace {

TEST(RingText, NothingFromTheNetworkActsOnAScreen) {
    struct Case {
        std::string network, ring;
    };
    // Literals are broken after a hex escape because the escape would swallow following hex
    // digits, such as the b of bold. A colour code takes its digits with it: byte 3 and "4,12"
    // vanish before "on blue". Without a first number the comma is ordinary text.
    const Case cases[] = {
        {"plain words", "plain words"},
        {"@0C@red@CLS@", "(at)0C(at)red(at)CLS(at)"},  // no colour, no clear screen
        {"/EVAC", "/EVAC"},                            // text, never a command
        {"\xC3\x87"
         "a va",
         "Ca va"},                   // "Ç" is byte 128: written C
        {"caf\xC3\xA9", "caf\x82"},  // é in CP437
        {"\x02"
         "bold\x02 \x1Ditalic\x1D \x1Funder\x0F",
         "bold italic under"},
        {"\x03"
         "04red\x03 \x03"
         "4,12on blue\x03"
         "99",
         "red on blue"},
        {"\x03,5comma", ",5comma"},  // a colour byte alone
        {"\x04"
         "FF0000hex\x04"
         "00FF00,0000FFboth",
         "hexboth"},
        {"tab\there", "tab here"},
        {"bell\x07 esc\x1B[2J nul", "bell esc[2J nul"},
        {"  spaced  ", "spaced"},
        {"\xE2\x80\x9Cquoted\xE2\x80\x9D", "\"quoted\""},
        {"\xF0\x9F\x98\x80 smile", "? smile"},
        {"\xFF\xFE bad", "?? bad"},
        {"\xE2\x98\xBA", "?"},  // the PC's glyph of byte 1 never becomes byte 1
        {"\x7F", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.network);
        const std::string ring = RingText(c.network);
        EXPECT_EQ(c.ring, ring);
        for (char ch : ring) {
            // Where char is signed, bytes above 127 are negative and would fail the check against
            // 32.
            const auto b = static_cast<unsigned char>(ch);
            EXPECT_NE('@', ch);
            EXPECT_NE(128, b);
            EXPECT_GE(b, 32);
            EXPECT_NE(127, b);
        }
    }
}

TEST(SplitForRing, LongTextIsSplitNotCut) {
    std::string text;
    for (int i = 0; text.size() < 400; ++i) text += "word" + std::to_string(i) + " ";
    text.pop_back();
    const auto parts = SplitForRing(text, 65);
    // At least 399 characters are left. Six parts of 65 and the five spaces dropped between them
    // cover only 395, so seven are needed.
    ASSERT_GE(parts.size(), 7u);
    std::string joined;
    for (const std::string& p : parts) {
        EXPECT_LE(p.size(), 65u);
        EXPECT_FALSE(p.empty());
        EXPECT_NE(' ', p.back());
        EXPECT_NE(' ', p.front());
        if (!joined.empty()) joined += ' ';
        joined += p;
    }
    EXPECT_EQ(text, joined);

    // A word longer than the width is cut; nothing is lost.
    const auto cut = SplitForRing(std::string(150, 'x'), 65);
    // 150 is 65 + 65 + 20.
    ASSERT_EQ(3u, cut.size());
    EXPECT_EQ(65u, cut[0].size());
    EXPECT_EQ(20u, cut[2].size());
    // The space may fall inside the width, as here, or just past it, as in the next line. Either
    // way it belongs to neither part.
    EXPECT_EQ((std::vector<std::string>{"ab", "cd"}), SplitForRing("ab cd", 3));
    EXPECT_EQ((std::vector<std::string>{"abc", "d"}), SplitForRing("abc d", 3));
    EXPECT_TRUE(SplitForRing("", 65).empty());
    EXPECT_TRUE(SplitForRing("   ", 65).empty());
}

TEST(NetworkText, RingTextBecomesUtf8WithoutControls) {
    EXPECT_EQ("caf\xC3\xA9", NetworkText("caf\x82"));
    // Controls are removed without leaving a space.
    EXPECT_EQ("ab", NetworkText("a\r\n\x07"
                                "b"));
    EXPECT_EQ("\xC3\x87", NetworkText("\x80"));
}

}  // namespace
}  // namespace mx
