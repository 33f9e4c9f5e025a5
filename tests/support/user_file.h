#pragma once
// MURMURIX.USR as it stands before a test's callers enter: the records of known users.
#include <string>
#include <vector>

#include "files/rooms_users.h"

namespace mx::test {

struct KnownUser {
    std::string name, handle;
    char gender = 'M';
    char actions = 'Y';
};

/// The bytes of a MURMURIX.USR holding these users, in order.
inline std::string UserFileBytes(const std::vector<KnownUser>& users) {
    std::string bytes;
    for (const KnownUser& u : users) {
        UserRecord r;
        r.RealName = u.name;
        r.Handle = u.handle;
        r.Gender = u.gender;
        r.ActionsOn = u.actions;
        r.LastDate = "01-01-2026";
        UserBytes b = Encode(r);
        bytes.append(reinterpret_cast<const char*>(b.data()), b.size());
    }
    return bytes;
}

}  // namespace mx::test
