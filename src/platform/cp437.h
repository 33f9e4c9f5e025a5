#pragma once
// The PC character set: what each of the 256 CP437 bytes looks like, as a Unicode code point.
// Text inside the program stays CP437; only the local terminal renderer and the local
// keyboard translate, through this one table.  Bytes 1-31 and 127 are the glyphs the PC
// shows for them (smiley faces, card suits, arrows, the house), not control characters.
#include <cstdint>
#include <optional>
#include <string>

namespace mx {

/// The code point shown for a CP437 byte (0 is shown as a space).
char32_t Cp437CodePoint(uint8_t byte);
/// The UTF-8 bytes of that code point.
std::string Cp437ToUtf8(uint8_t byte);
/// The CP437 byte that shows a code point, or none.  ASCII 32-126 maps to itself.
std::optional<uint8_t> Cp437FromCodePoint(char32_t codePoint);
/// Appends the UTF-8 form of a code point.
void AppendUtf8(std::string& out, char32_t codePoint);

}  // namespace mx
