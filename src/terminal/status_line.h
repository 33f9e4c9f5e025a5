#pragma once
// The local screen's status line on its bottom row, outside the scrolling text area.
#include <string>
#include <string_view>

namespace mx {

struct Session;

void ClearScreen(Session& s);
void DrawStatusLine(Session& s, std::string_view text);
int ScreenRows(Session& s);
/// Draws the status line again when the local terminal changed its size.
void FollowScreenSize(Session& s);
/// The status text for the current caller.
std::string StatusText(Session& s);

}  // namespace mx
