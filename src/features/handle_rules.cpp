/*
 * Tests a proposed handle and reports the first rule it breaks. FindHandleFault does the work,
 * with the user lookup last; ValidateHandle reduces its answer to yes or no, and
 * ExplainHandleFault writes a line for it.
 */
#include "features/handle_rules.h"

#include <string>

#include "files/rooms_users.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

bool HandleCharacter(char c) {
    const auto code = static_cast<unsigned char>(c);
    return code > 32 && code < 127 && c != kCodeMark;
}

HandleFault FindHandleFault(Session& s, std::string_view handle) {
    const std::string upper = Upper(handle);
    if (handle.empty()) return HandleFault::Empty;
    if (upper == "NEW.USER") return HandleFault::Reserved;
    for (char c : handle)
        if (!HandleCharacter(c) && c != '\0') return HandleFault::Character;
    // Entries are compared as they stand with the upper-cased handle, so one containing lower-case
    // letters never matches.
    if (s.board.Cfg.CussBuffer != 0)
        for (const std::string& entry : s.lists.BadWords)
            if (upper.find(entry) != std::string::npos) return HandleFault::BadWord;
    const int32_t holder = FindUser(s.board, "", handle);
    // The caller's own record is no conflict, so typing the present handle again is accepted.
    if (holder >= 0 && holder != s.caller.MyUserIndex) return HandleFault::Taken;
    return HandleFault::None;
}

bool ValidateHandle(Session& s, std::string_view handle) {
    return FindHandleFault(s, handle) == HandleFault::None;
}

void ExplainHandleFault(Session& s, HandleFault fault) {
    if (fault == HandleFault::Character) WriteText(s, Text::HandleCharacters);
}

}  // namespace mx
