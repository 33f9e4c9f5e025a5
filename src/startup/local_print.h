#pragma once
// Lines for the sysop's eyes only: written on the local screen and shown at once, never sent
// to the caller.  Start-up progress ("Opening ...") and the messages of the early ways out use
// this before and besides the log.
#include <string_view>

namespace mx {

struct Session;

/// One line on the local screen at the cursor, followed by a new line.
void PrintLine(Session& s, std::string_view text);

}  // namespace mx
