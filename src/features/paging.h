#pragma once
// Paging callers in the chat or elsewhere on the board.  A chat node is paged with a "PAGE"
// message; a board node through its page request bytes in NODEINFO.DAT (state 2, the pager's
// number in hexadecimal, flag bit 0 cleared).
#include <string_view>

namespace mx {

struct Session;

/// PAGE: a handle or a node number of at most three characters, a space, the message.
void PageCmd(Session& s, std::string_view argument);

}  // namespace mx
