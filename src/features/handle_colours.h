#pragma once
// Handles as the callers see them: behind the colour of the gender (text 37 for any gender
// but "F", text 38 for "F") when Cfg.GenderColor is on, behind the one colour of text 39
// otherwise.
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// The colour text written in front of a handle.
std::string GenderColorCode(Session& s, char gender);
inline std::string GenderColorCode(Session& s, std::string_view gender) {
    return GenderColorCode(s, gender.size() == 1 ? gender[0] : ' ');
}
/// GenderColorCode of node n's gender followed by its trimmed handle; empty for a number
/// that is no node of this installation.
std::string ColoredHandle(Session& s, int n);

}  // namespace mx
