#pragma once
// The caller's character set, translated at the edge of the connection.  Text inside the
// program and in every shared file is CP437; a UTF-8 caller (or any other UTF-8 source, such
// as a chat network) is translated here in both directions, so a CP437 caller and a UTF-8
// caller see each other's "é" alike.
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

enum class Charset { Cp437, Utf8 };

/// The bytes a UTF-8 terminal needs to show CP437 text as a PC would: each byte as the UTF-8
/// form of its glyph, except the bytes a terminal acts on (NUL, BEL, BS, TAB, LF, FF, CR and
/// ESC), which pass unchanged so that line ends and ANSI sequences keep working.
std::string Cp437ToUtf8Text(std::string_view cp437);

/// CP437 text for a terminal that shows 7-bit ASCII only (a caller without ANSI graphics):
/// every byte from 128 up becomes one ASCII look-alike, so that lines keep their width: box
/// drawing "+", "-", "|" and "=", shades and blocks "#", a letter with an accent its plain
/// letter ("e" for "é").  Bytes below 128 pass unchanged.
std::string Cp437ToAsciiText(std::string_view cp437);

/// UTF-8 into CP437, byte by byte, for input that arrives in pieces.  A character with a
/// CP437 form becomes it; typographic quotes, dashes and the ellipsis become their ASCII
/// forms; anything else, and every invalid or overlong sequence, becomes "?".  ASCII (controls
/// included) passes unchanged.  The result never holds a byte below 32 or 127 that the input
/// did not hold as such: the PC's glyphs of those bytes (U+263A and the like) become "?".
class Utf8Decoder {
public:
    /// One byte in; the CP437 bytes it completes (none, one, or more for an ellipsis or an
    /// invalid sequence cut short by this byte).
    std::string Feed(uint8_t byte);
    /// The end of the input: an unfinished character becomes "?".
    std::string Finish();
    /// True while a character is unfinished.
    bool Pending() const { return needed_ > 0; }

private:
    std::string complete(char32_t codePoint) const;

    char32_t codePoint_ = 0;
    int needed_ = 0;       // continuation bytes still to come
    int length_ = 0;       // bytes of the character so far
    char32_t lowest_ = 0;  // the smallest code point its length may encode (overlong check)
};

/// A whole UTF-8 text into CP437, as Utf8Decoder does it (a cut character at the end is "?").
std::string Utf8ToCp437Text(std::string_view utf8);

}  // namespace mx
