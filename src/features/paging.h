#pragma once
// Paging callers in the chat or elsewhere on the board, and the lists of who is where.
#include <string_view>

namespace mx {

struct Session;

void PageCmd(Session& s, std::string_view argument);
void ListUsers(Session& s);
void ScanRooms(Session& s);
void WhoIsHere(Session& s);

}  // namespace mx
