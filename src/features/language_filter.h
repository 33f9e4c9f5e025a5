#pragma once
// The language filter over the bad-word list (MURMURIX.BAD, loaded at start-up into
// s.lists.BadWords, each entry trimmed and upper-cased).  An entry beginning with "`" is a
// substring entry, found anywhere in a line; every other entry must equal a whole word.
// Words are separated by single spaces, so punctuation belongs to the word it touches.
#include <string_view>

namespace mx {

struct Session;

/// True when the line contains a listed word (always false with Cfg.CussBuffer off).
bool LanguageFilter(Session& s, std::string_view line);

}  // namespace mx
