#pragma once
// Actions: social verbs from MURMURIX.LST with their texts adjusted to the actor's and the
// target's gender, shown to the actor, the target and the others in the room.
//
// A list line is read by column:  1-9 ActionName, 10-11 FormNumber (-1..6), 14- ActionText.
// The lines of one action are those with its name among its first line and the ten after it.
#include <string>
#include <string_view>

#include "features/action_substitution.h"

namespace mx {

struct Session;

/// One line of the action list taken apart by column.
struct ActionListLine {
    std::string name;  // columns 1-9, raw
    int form = 0;      // the numeric value of columns 10-11 (0 when not a number)
    std::string text;  // column 14 to the end
};
ActionListLine ParseActionListLine(std::string_view line);

/// The list line (1-based) of the action named by the line's first word; -1 when none.
int FindAction(Session& s, std::string_view line);

struct ComposedAction {
    std::string text;
    bool NoForm = false;
};
/// The rendering for view 0 (actor), 1 (target) or 2 (others).
ComposedAction ComposeAction(Session& s, int firstLine, std::string_view arguments, int view);

/// The arguments of an action line: the text after its first space, trimmed.
std::string ActionArguments(std::string_view line);

/// Enter on an action line in the chat: composes, shows and sends it.
void ActionLine(Session& s, std::string_view line);
/// The ACTIONS listing.
void ListActions(Session& s);

}  // namespace mx
