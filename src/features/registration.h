#pragma once
// A new caller's first visit: handle, gender, the tutorial offer.
#include <string>
#include <string_view>

namespace mx {

struct Session;

void RegisterNewUser(Session& s);
/// A handle proposal that no user record holds yet.
std::string MakeHandle(Session& s, std::string_view name);

}  // namespace mx
