#pragma once
// The rules a handle must pass, shared by the configuration menu and the registration (for
// the handle a caller types and for the one proposed from the board's name alike).
#include <string_view>

namespace mx {

struct Session;

/// Why a handle may not be taken; None when it may.
enum class HandleFault {
    None,
    Empty,      // nothing, or only what is not a character of a handle
    Reserved,   // "NEW.USER", which marks a caller still registering
    Character,  // a space, a control character, a byte above 126 or "@"
    BadWord,    // an entry of the bad-word list (with Cfg.CussBuffer on)
    Taken,      // held by another user record
};

/// A character a handle may hold: plain ASCII from "!" to "~", except "@".  Every node writes
/// handles through OutText, where "@" opens a code such as "@CLS@" that would act on the
/// other callers' screens; control characters would act on their terminals.
bool HandleCharacter(char c);

HandleFault FindHandleFault(Session& s, std::string_view handle);
/// Whether a proposed handle may be taken (FindHandleFault finds none).  Writes nothing;
/// callers answer a refusal with their own text, then ExplainHandleFault.
bool ValidateHandle(Session& s, std::string_view handle);
/// The line after a refusal that says what a handle may hold, where the fault was a
/// character; nothing for the other faults, which the refusal's own text covers.
void ExplainHandleFault(Session& s, HandleFault fault);

}  // namespace mx
