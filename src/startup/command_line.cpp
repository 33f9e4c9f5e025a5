/*
 * Turns the argument list into a CommandLine in one pass from left to right, driven by a constant
 * option table. A word is either kept as a plain word, taken as the end mark, or looked up as an
 * option by its long or short name; the option's value then comes from the same word or the next
 * and is checked before it is stored. The first mistake, or the first help or version option, ends
 * the pass. The character-set check is also open to other code, so the option and MXCHARSET accept
 * the same spellings.
 */
#include "startup/command_line.h"

#include <string_view>

#include "util/strings.h"

namespace mx {
namespace {

enum class Option { DropFile, Node, Charset, Help, Version };

struct OptionName {
    Option option;
    char shortName;  // 0: none
    const char* longName;
    bool takesValue;
};

constexpr OptionName kOptions[] = {
    {Option::DropFile, 'd', "dropfile", true}, {Option::Node, 'n', "node", true},
    {Option::Charset, 0, "charset", true},     {Option::Help, 'h', "help", false},
    {Option::Version, 'V', "version", false},
};

const OptionName* findLong(std::string_view name) {
    for (const OptionName& o : kOptions)
        if (name == o.longName) return &o;
    return nullptr;
}

const OptionName* findShort(char name) {
    for (const OptionName& o : kOptions)
        if (o.shortName != 0 && name == o.shortName) return &o;
    return nullptr;
}

// The name as error texts show it: "-d/--dropfile", or just "--charset" where there is no short
// form.
std::string shown(const OptionName& o) {
    std::string text = std::string("--") + o.longName;
    if (o.shortName) text = std::string("-") + o.shortName + "/" + text;
    return text;
}

// A node number: digits only, 1 to 32767 (the drop file's field is 16 bits).
bool nodeNumber(std::string_view text, int& value) {
    // At most five digits keeps the running value at 99999 or below, so it cannot overflow before
    // the range check; "00007" passes as 7.
    if (text.empty() || text.size() > 5) return false;
    value = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return false;
        value = value * 10 + (c - '0');
    }
    return value >= 1 && value <= 32767;
}

// Takes an option's value; false (with the line's error set) when it is not acceptable.
bool take(CommandLine& line, const OptionName& o, const std::string& value) {
    if (value.empty()) {
        line.error = "option " + shown(o) + " needs a value that is not empty";
        return false;
    }
    switch (o.option) {
        case Option::DropFile:
            line.dropFile = value;
            return true;
        case Option::Node:
            // nodeNumber writes as it goes, so after a refusal line.node can hold a rejected
            // number such as 40000.
            if (!nodeNumber(value, line.node)) {
                line.error = "option " + shown(o) + ": \"" + value + "\" is not a node number";
                return false;
            }
            return true;
        case Option::Charset:
            line.charset = CharsetWord(value);
            if (line.charset.empty()) {
                line.error =
                    "option " + shown(o) + ": \"" + value + "\" is none of cp437, utf8 and auto";
                return false;
            }
            return true;
        // ParseCommandLine returns on these two before it calls take; the cases only complete the
        // switch.
        case Option::Help:
        case Option::Version:
            break;
    }
    return true;
}

CommandLine refused(CommandLine line) {
    line.action = CommandLine::Action::Refuse;
    return line;
}

}  // namespace

std::string CharsetWord(const std::string& name) {
    const std::string word = Upper(Trim(name));
    if (word == "CP437" || word == "IBM437" || word == "437") return "cp437";
    if (word == "UTF8" || word == "UTF-8") return "utf8";
    if (word == "AUTO") return "auto";
    return {};
}

CommandLine ParseCommandLine(const std::vector<std::string>& args) {
    CommandLine line;
    bool optionsEnded = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // A lone "-" and an empty argument are too short to be options and stay plain words; after
        // "--" so does "-d".
        if (optionsEnded || arg.size() < 2 || arg[0] != '-') {
            line.words.push_back(arg);
            continue;
        }
        if (arg == "--") {
            optionsEnded = true;
            continue;
        }
        const OptionName* o = nullptr;
        std::string value;
        // Kept apart from value because a given value may be empty: "--node=" is refused for that
        // and does not take the next word instead.
        bool valueGiven = false;
        if (arg[1] == '-') {
            const size_t eq = arg.find('=');
            // In "--node=5" the "=" is at 6, so 4 characters after the dashes are the name;
            // without "=" the count is npos and the whole rest is.
            o = findLong(std::string_view(arg).substr(2, eq == std::string::npos ? eq : eq - 2));
            if (o && eq != std::string::npos) {
                value = arg.substr(eq + 1);
                valueGiven = true;
                if (!o->takesValue) {
                    line.error = "option " + shown(*o) + " takes no value";
                    return refused(line);
                }
            }
        } else {
            o = findShort(arg[1]);
            if (o && arg.size() > 2) {
                if (!o->takesValue) o = nullptr;  // "-hx" is no option of ours
                // All that follows the letter is the value: "-n5" gives "5", but "-n=5" gives
                // "=5", which is no node number.
                value = arg.substr(2);
                valueGiven = true;
            }
        }
        if (!o) {
            line.error = "unknown option " + arg;
            return refused(line);
        }
        // Order decides: "-h --bogus" gives the help, "--bogus -h" is refused.
        if (o->option == Option::Help) {
            line.action = CommandLine::Action::Help;
            return line;
        }
        if (o->option == Option::Version) {
            line.action = CommandLine::Action::Version;
            return line;
        }
        if (!valueGiven) {
            if (i + 1 >= args.size()) {
                line.error = "option " + shown(*o) + " needs a value";
                return refused(line);
            }
            // The next word is the value even when it starts with a dash; stepping i past it keeps
            // it out of line.words, and so away from the switches.
            value = args[++i];
        }
        // A repeated option overwrites the earlier value: "-n 3 -n 5" leaves node 5.
        if (!take(line, *o, value)) return refused(line);
    }
    return line;
}

std::string UsageText() {
    return "Usage: murmurix [options] [LOCAL] [INIT] [NOERR] [NOF]\n"
           "The chat door of one node: started by the board for each caller.\n"
           "\n"
           "Options:\n"
           "  -d, --dropfile PATH   the drop file (DOOR.SYS or DOOR32.SYS, told apart by name\n"
           "                        and content) or the directory that holds it; default: the\n"
           "                        current directory\n"
           "  -n, --node N          the node number, instead of the drop file's\n"
           "      --charset SET     the caller's character set: cp437 (the default), utf8,\n"
           "                        or auto (ask an ANSI terminal, else cp437); also MXCHARSET\n"
           "  -h, --help            this text\n"
           "  -V, --version         the version\n"
           "\n"
           "Switches (anywhere, any case):\n"
           "  LOCAL   the caller sits at this terminal\n"
           "  INIT    a test run on built-in caller details: opens the shared files and ends\n"
           "  NOERR   no error trap (for debugging)\n"
           "  NOF     FOSSIL off (no effect on Linux)\n"
           "\n"
           "Environment: MXHOME (the folder of MURMURIX.CFG), MXPORT (stdio, socket:N or a\n"
           "device), MXCONSOLE, MXCHARSET, MXDRIVE_<letter>.  See murmurix(1).\n";
}

}  // namespace mx
