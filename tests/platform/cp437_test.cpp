/*
 * Checks the CP437 glyphs in both directions, from byte to UTF-8 by samples and from code point
 * back to byte by a round trip.
 */
#include "platform/cp437.h"

#include <gtest/gtest.h>

namespace mx {

TEST(Cp437, GlyphsOfTheWholeSet) {
    struct Case {
        uint8_t byte;
        const char* utf8;
    };
    const Case cases[] = {
        {0, " "},        {1, "\u263A"},   {3, "\u2665"},   {7, "\u2022"},   {10, "\u25D9"},
        {13, "\u266A"},  {27, "\u2190"},  {31, "\u25BC"},  {'A', "A"},      {127, "\u2302"},
        {128, "\u00C7"}, {179, "\u2502"}, {176, "\u2591"}, {196, "\u2500"}, {219, "\u2588"},
        {225, "\u00DF"}, {227, "\u03C0"}, {254, "\u25A0"}, {255, "\u00A0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.byte));
        EXPECT_EQ(c.utf8, Cp437ToUtf8(c.byte));
    }
}

TEST(Cp437, EveryGlyphLeadsBackToItsByte) {
    // Starts at 1 because byte 0 shows as a blank, and a blank's code point leads back to 32, as
    // the last check confirms.
    for (int b = 1; b < 256; ++b) {
        SCOPED_TRACE(b);
        std::optional<uint8_t> back = Cp437FromCodePoint(Cp437CodePoint(static_cast<uint8_t>(b)));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(b, *back);
    }
    EXPECT_FALSE(Cp437FromCodePoint(0x4E2D).has_value());  // nothing on the PC shows it
    EXPECT_EQ(' ', Cp437FromCodePoint(' '));
}

}  // namespace mx
