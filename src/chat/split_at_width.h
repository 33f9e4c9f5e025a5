#pragma once
// Where a chat line that has grown too long is cut: at the last space before a column, so
// the carried-over word stays whole in the caller's input line.
#include <string>
#include <string_view>

namespace mx {

/// Splits text at the last space that lies before column `width` (1-based positions).
/// first is the text up to that space without trailing spaces, rest the text after it
/// without leading spaces.  A text without any space is all first; a text whose first space
/// lies at or beyond width gives an empty first and the whole text (leading spaces removed)
/// as rest; a text whose spaces all lie before width gives everything up to its last space.
void SplitAtWidth(std::string_view text, std::string& first, std::string& rest, int width);

}  // namespace mx
