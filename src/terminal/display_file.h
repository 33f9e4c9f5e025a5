#pragma once
// Display files (*.BBS): shown line by line through OutText, with the More prompt after
// every screenful of the caller's PageLength.
#include <string_view>

namespace mx {

struct Session;

void DisplayFile(Session& s, std::string_view fullName);

}  // namespace mx
