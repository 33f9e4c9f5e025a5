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

/// The chat allowance in ticks: minutes left x 1092 x percent / 100, in floating point,
/// rounded to the nearest whole tick and held to the 32-bit range.
int32_t TimeAllowance(int32_t minutesLeft, int16_t timePercent);

/// Part of the run inside the trap: start-up, the chat, the way out.  Never returns normally:
/// every path ends the run with ProgramExit.
[[noreturn]] void RunStartup(Session& s);

/// The whole program on a platform; returns the process exit code.
int MurmurixMain(Platform& platform, const std::vector<std::string>& args);

}  // namespace mx
