#pragma once
// The command line as boards write it: options in the usual form (-d PATH, --dropfile PATH,
// --dropfile=PATH, -dPATH; "--" ends them) beside the classic switch words LOCAL, NOERR, INIT
// and NOF.  The switches keep their matching rule (anywhere, in any case, also inside longer
// words), but only over the words that are neither options nor option values, so that
// "--dropfile /srv/bbs/local/initial/door.sys" turns on neither LOCAL nor INIT.  Pure: words
// in, what to do out.
#include <string>
#include <vector>

namespace mx {

struct CommandLine {
    enum class Action { Run, Help, Version, Refuse };
    Action action = Action::Run;
    /// The words that are neither options nor their values, in order: the classic switches.
    std::vector<std::string> words;
    std::string dropFile;  // -d, --dropfile: a drop file or the directory that holds one
    int node = 0;          // -n, --node: the node number; 0 when not given
    std::string charset;   // --charset: "cp437", "utf8" or "auto"; empty when not given
    /// Refuse: what is wrong, in one line (an unknown option, a missing or bad value).
    std::string error;
};

CommandLine ParseCommandLine(const std::vector<std::string>& args);

/// The usage text of --help, lines ending in "\n".
std::string UsageText();

/// "cp437", "utf8" or "auto" for a character set's name in any case ("utf-8" too); empty
/// when the name is none of them.
std::string CharsetWord(const std::string& name);

}  // namespace mx
