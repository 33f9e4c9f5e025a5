#pragma once
// A row of a command table (the callers' and the sysop's): the words that select it and
// what it does.
#include <string>
#include <vector>

namespace mx {

struct Session;

struct CommandRow {
    std::vector<std::string> words;
    /// cmd is the command word (upper case, without "/"), arg the rest of the line.
    void (*handler)(Session& s, const std::string& cmd, const std::string& arg);
};

}  // namespace mx
