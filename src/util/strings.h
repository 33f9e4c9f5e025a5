#pragma once
// Text helpers every module shares: trimming, upper-casing, word splitting and the reading
// of a leading decimal number as the text files write them, and of a whole one as an option
// gives it.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

/// Removes leading and trailing spaces (only the space character).
std::string Trim(std::string_view text);
/// Trim, then ASCII letters a-z to capitals.
std::string TrimUpper(std::string_view text);
/// ASCII letters a-z to capitals; every other byte unchanged.
std::string Upper(std::string_view text);
inline char UpperChar(char c) {
    return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
}

/// Word n (1-based) of a text split at every single space.  status is 1 when the text is
/// empty or has fewer than n words (or n is outside 1..255), else 0.
std::string GetWord(std::string_view text, int n, int16_t& status);
inline std::string GetWord(std::string_view text, int n) {
    int16_t status = 0;
    return GetWord(text, n, status);
}

/// The decimal number at the start of a text: leading blanks skipped, an optional sign,
/// digits and an optional fraction; the first other character ends it; no number gives 0.
double LeadingNumber(std::string_view text);

/// The whole text as a decimal number from `low` to `high`, into `value`; false (and `value`
/// untouched) for an empty text, anything beside the digits, or a number out of range.
bool WholeNumber(std::string_view text, int low, int high, int& value);

/// Replaces every occurrence of `from` (exact bytes) by `to`, scanning left to right and
/// never rescanning inserted text.
std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to);

/// The value of a hexadecimal digit (0-9, A-F, a-f); -1 for any other byte.
inline int HexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

/// Cuts or pads with spaces to exactly `width` bytes.
std::string PadTo(std::string_view text, size_t width);

/// Decimal text of a number without spaces.
inline std::string Dec(long long v) { return std::to_string(v); }

}  // namespace mx
