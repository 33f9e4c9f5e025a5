#pragma once
// The caller's configuration menu: handle, actions setting, gender.
#include <string_view>

namespace mx {

struct Session;

void ConfigMenu(Session& s);
/// Whether a proposed handle may be taken (and, when not, the reason has been written).
bool ValidateHandle(Session& s, std::string_view handle);
/// The caller's identity into the own node record; the message reader to the ring's head.
void PublishIdentity(Session& s);
/// The CONFIG command: notices around the menu, then who is here.
void ConfigCommand(Session& s);

}  // namespace mx
