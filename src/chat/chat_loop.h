#pragma once
// The chat loop: the life of one connected caller.  Steppable: ChatEntry once, then ChatPass
// until it returns false; RunChat does both.  A pass that found nothing to do waits in
// platform.idle() until input, a message or the next time point.
namespace mx {

struct Session;

void ChatEntry(Session& s);
/// One pass; false when the loop is left by a normal way out (s.chat.exit says which).
bool ChatPass(Session& s);
/// Entry, passes until a way out, then the trap back at level 2.
void RunChat(Session& s);

}  // namespace mx
