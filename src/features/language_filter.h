#pragma once
// The language filter over the bad-word list (MURMURIX.BAD).
#include <string_view>

namespace mx {

struct Session;

/// True when the line contains a listed word.
bool LanguageFilter(Session& s, std::string_view line);

}  // namespace mx
