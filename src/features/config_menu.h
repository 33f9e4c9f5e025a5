#pragma once
// The caller's configuration menu: handle, actions setting, gender.  Changes are made to the
// user record in memory and stored only when the caller leaves with Q; A (and the empty key
// of a used-up allowance) throws them away.  The node's Configuring byte is set while the
// menu is shown, so other nodes list the caller as configuring.
#include <string_view>

namespace mx {

struct Session;

void ConfigMenu(Session& s);
/// The caller's identity into the own node record; the message reader to the ring's head.
void PublishIdentity(Session& s);
/// The CONFIG command: notices around the menu, then who is here.
void ConfigCommand(Session& s);

}  // namespace mx
