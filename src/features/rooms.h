#pragma once
// Private rooms: joining, leaving for MAIN, lock, title, invitations.
#include <string>
#include <string_view>

namespace mx {

struct Session;

void JoinCmd(Session& s, std::string_view argument);
void ReturnToMain(Session& s);
void LockCmd(Session& s);
void TitleCmd(Session& s, std::string_view argument);
void InviteCmd(Session& s, std::string_view argument);
void UninviteCmd(Session& s, std::string_view argument);
/// The colour text written in front of a handle.
std::string GenderColorCode(Session& s, char gender);
inline std::string GenderColorCode(Session& s, std::string_view gender) {
    return GenderColorCode(s, gender.size() == 1 ? gender[0] : ' ');
}

}  // namespace mx
