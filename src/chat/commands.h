#pragma once
// The command set: a line beginning with "/" taken apart into a command word and its
// argument and looked up in the sysop table (for a sysop), then the user table; a word found
// in neither is a whisper to the handle it names.
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Session;

/// One row of a command table: the words that select it and what it does.
struct CommandRow {
    std::vector<std::string> words;
    /// cmd is the command word (upper case, without "/"), arg the rest of the line.
    void (*handler)(Session& s, const std::string& cmd, const std::string& arg);
};

/// Runs a command line (beginning with "/").
void RunCommand(Session& s, std::string_view line);

/// The user table, in its order.
const std::vector<CommandRow>& UserCommands();

}  // namespace mx
