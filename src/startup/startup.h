#pragma once
// Start-up: everything from the first instruction to the chat loop, in its fixed order.
#include <cstdint>
#include <string>
#include <vector>

namespace mx {

struct Session;
class Platform;

/// The command tail as one text in capitals, leading spaces removed.
std::string CommandTail(const std::vector<std::string>& args);
/// True when the switch word occurs anywhere in the tail.
bool HasSwitch(const std::string& tail, const std::string& word);

/// Part of the run inside the trap: start-up, the chat, the way out.  Never returns normally:
/// every path ends the run with ProgramExit.
[[noreturn]] void RunStartup(Session& s);

/// The whole program on a platform; returns the process exit code.
int MurmurixMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace mx
