#pragma once
// Actions: social verbs from MURMURIX.LST with their texts adjusted to the actor's and the
// target's gender, shown to the actor, the target and the others in the room.
#include <string>
#include <string_view>

namespace mx {

struct Session;

/// The list line (1-based) of the action named by the line's first word; -1 when none.
int FindAction(Session& s, std::string_view line);

struct ComposedAction {
    std::string text;
    bool NoForm = false;
};
/// The rendering for view 0 (actor), 1 (target) or 2 (others).
ComposedAction ComposeAction(Session& s, int firstLine, std::string_view arguments, int view);

/// Enter on an action line in the chat: composes, shows and sends it.
void ActionLine(Session& s, std::string_view line);
/// The ACTIONS listing.
void ListActions(Session& s);

/// Every occurrence of `find`, compared without regard to case, replaced by `replacement`;
/// inserted text is never searched again.
std::string ReplaceAllNoCase(std::string_view text, std::string_view find, std::string_view replacement);

}  // namespace mx
