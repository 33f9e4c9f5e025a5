#pragma once
// The command set: a line beginning with "/" taken apart into a command word and its
// argument and looked up in the sysop table (for a sysop), then the user table; a word found
// in neither is a whisper to the handle it names.
#include <string_view>
#include <vector>

#include "chat/command_row.h"

namespace mx {

struct Session;

/// Runs a command line (beginning with "/").
void RunCommand(Session& s, std::string_view line);

/// The user table, in its order.
const std::vector<CommandRow>& UserCommands();

}  // namespace mx
