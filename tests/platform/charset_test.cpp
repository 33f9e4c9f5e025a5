/*
 * Checks the conversions between UTF-8 and CP437 text, and from CP437 to plain ASCII, with tables
 * of literal pairs and with loops over byte values. The streaming decoder is held to the
 * whole-string conversion: both must give the same bytes for the same text. The way there and back
 * is checked for printable bytes, because the glyph of a control byte comes back as "?".
 */
#include "platform/charset.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

TEST(Charset, Utf8InputBecomesCp437) {
    struct Case {
        const char* name;
        std::string utf8;
        std::string cp437;
    };
    // Some literals are split after a hex escape because the next letter is itself a hex digit:
    // "\xff" followed directly by b would be read as one longer escape.
    const Case cases[] = {
        {"ASCII and controls pass", "hi\r\n\x1b[A\x7f", "hi\r\n\x1b[A\x7f"},
        {"letters with a PC form", "caf\u00e9 \u00c4 \u00df \u03c0", "caf\x82 \x8e \xe1 \xe3"},
        {"box art", "\u2554\u2550\u2557", "\xc9\xcd\xbb"},
        {"typographic forms", "it\u2019s \u2014 \u201cquoted\u201d\u2026", "it's - \"quoted\"..."},
        {"no PC form", "\u4e2d \U0001F600!", "? ?!"},
        {"the PC's control glyphs stay no controls", "\u263a\u2022\u2302", "???"},
        {"invalid bytes",
         "a\xff"
         "b\x80"
         "c",
         "a?b?c"},
        {"overlong and surrogate forms", "\xc0\xaf \xe0\x80\xaf \xed\xa0\x80", "?? ? ?"},
        {"a character cut short by ASCII",
         "\xc3"
         "a",
         "?a"},
        {"a character cut at the end", "ok\xe2\x80", "ok?"},
        {"no-break space", "a\u00a0b", "a b"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.cp437, Utf8ToCp437Text(c.utf8));
    }
}

TEST(Charset, PiecesDecodeAsTheWhole) {
    // Characters of two, three, four and one bytes, so the decoder has to carry a partial
    // character from one Feed to the next.
    const std::string text = "\u00e9\u2014\U0001F600x";
    Utf8Decoder decoder;
    std::string out;
    for (char c : text) {
        out += decoder.Feed(static_cast<uint8_t>(c));
        if (c == 'x') {
            EXPECT_FALSE(decoder.Pending());
        }
    }
    EXPECT_EQ(Utf8ToCp437Text(text), out);
    EXPECT_EQ("\x82-?x", out);
}

TEST(Charset, Cp437OutputForAUtf8Terminal) {
    // Line ends, the bell, backspaces and ANSI sequences stay what the terminal acts on;
    // every other byte is its glyph.
    EXPECT_EQ("\x1b[1;33;40m\u2554\u2550\u2557 caf\u00e9\r\n\a\b\t\f",
              Cp437ToUtf8Text("\x1b[1;33;40m\xc9\xcd\xbb caf\x82\r\n\a\b\t\f"));
    EXPECT_EQ("\u263a\u2302\u00c7", Cp437ToUtf8Text("\x01\x7f\x80"));
    // Every glyph that has a printable CP437 byte comes back as that byte.
    for (int b = 32; b < 256; ++b) {
        // 127 shows as U+2302, which converts to "?" and not back to DEL.
        if (b == 127) continue;
        SCOPED_TRACE(b);
        const std::string one(1, static_cast<char>(b));
        // Byte 255 is the no-break space, which comes back as the ordinary blank, 32.
        EXPECT_EQ(b == 255 ? " " : one, Utf8ToCp437Text(Cp437ToUtf8Text(one)));
    }
}

}  // namespace
}  // namespace mx

namespace mx {
namespace {

TEST(Cp437ToAscii, EveryByteFromOneTwentyEightIsOneAsciiLookAlike) {
    EXPECT_EQ("+==+ |#| cafe Cafe", Cp437ToAsciiText("\xc9\xcd\xcd\xbb \xba\xdb\xba caf\x82 \x80"
                                                     "afe"));
    EXPECT_EQ("+-+|", Cp437ToAsciiText("\xda\xc4\xbf\xb3"));
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        const std::string out = Cp437ToAsciiText(one);
        ASSERT_EQ(1u, out.size()) << b;
        if (b < 128) {
            EXPECT_EQ(one, out);
        }
        // Without the cast a signed char would hold 0x80 as -128 and pass the comparison.
        EXPECT_LT(static_cast<unsigned char>(out[0]), 128) << b;
    }
}

}  // namespace
}  // namespace mx
