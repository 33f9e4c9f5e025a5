#pragma once
// A new caller's first visit: handle, gender, the tutorial offer, then the configuration
// menu once.  Until the identity is published the node table shows the placeholder handle
// "New.User", which other nodes list as registering.
#include <string>
#include <string_view>

namespace mx {

struct Session;

void RegisterNewUser(Session& s);
/// A handle proposal that no user record holds yet: "Ann Lee" gives A.Lee, then A.Lee1,
/// A.Lee2 ...  "@" is left out, and the base is shortened so base and number fit 16 bytes.
std::string MakeHandle(Session& s, std::string_view name);

}  // namespace mx
