#pragma once
// Key and line input for menus and dialogs: GetKey with its beep and hang-up points, and
// InputLine, an edited line of bounded length.  The chat loop reads keys on its own.
#include <cstdint>
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// One key from the caller (first) or the local keyboard; empty when the caller's time is
/// used up.  Beeps after timeout*9 ticks, hangs up and aborts after timeout*19 ticks.
std::string GetKey(Session& s, int timeout);
/// A line typed behind a prompt; ends on Enter or on the empty key (time used up).
std::string InputLine(Session& s, std::string_view prompt, int maxLength, int showField);

}  // namespace mx
