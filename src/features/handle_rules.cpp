#include "features/handle_rules.h"

#include <string>

#include "files/rooms_users.h"
#include "files/text_codes.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

bool ValidateHandle(Session& s, std::string_view handle) {
    const std::string upper = Upper(handle);
    if (handle.empty() || upper == "NEW.USER") return false;
    for (char c : handle) {
        auto code = static_cast<unsigned char>(c);
        if ((code >= 1 && code <= 32) || code >= 127) return false;
        // Every node writes handles through OutText, where "@" opens a code such as
        // "@CLS@" or "@PAUSE@" that would act on the other callers' screens.
        if (c == kCodeMark) return false;
    }
    if (s.board.Cfg.CussBuffer != 0)
        for (const std::string& entry : s.lists.BadWords)
            if (upper.find(entry) != std::string::npos) return false;
    const int32_t holder = FindUser(s.board, "", handle);
    return holder < 0 || holder == s.caller.MyUserIndex;
}

}  // namespace mx
