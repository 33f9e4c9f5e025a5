#pragma once
// The rules a handle must pass, shared by the configuration menu and the registration.
#include <string_view>

namespace mx {

struct Session;

/// Whether a proposed handle may be taken: not empty, not "NEW.USER", no spaces, control
/// characters, bytes above 126 or "@", no bad word (with Cfg.CussBuffer on), and held by no
/// other user record.  Writes nothing; callers answer a refusal with their own text.
bool ValidateHandle(Session& s, std::string_view handle);

}  // namespace mx
