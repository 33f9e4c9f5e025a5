#pragma once
// The sysop table: the commands of a caller listed in SYSOPS.LST, searched before the user
// table.
#include <vector>

#include "chat/command_row.h"

namespace mx {

/// The sysop table, in its order; searched first when SysopFlag is set.
const std::vector<CommandRow>& SysopCommands();

}  // namespace mx
