/*
 * Reads the command line into WebOptions from left to right and tells the program what to do: run,
 * add a sysop, show the help, or report the first mistake, described in `why`. Values are checked
 * as they are met; whether the password file was named is checked at the end, so the options may
 * come in any order.
 */
#include "web/web_options.h"

#include <string_view>

#include "util/strings.h"
#include "web/sysop_logins.h"

namespace mx {
namespace {

// "ADDRESS:PORT", ":PORT" (the default address) or "PORT"; an IPv4 address or a name.
bool listenOn(std::string_view text, std::string& address, int& port) {
    const size_t colon = text.rfind(':');
    std::string_view portText = text;
    if (colon != std::string_view::npos) {
        if (colon > 0) address = std::string(text.substr(0, colon));
        portText = text.substr(colon + 1);
    }
    if (address.empty() || address.find_first_of(":[], ") != std::string::npos) return false;
    return WholeNumber(portText, 0, 65535, port);
}

}  // namespace

// Options are written as they are read: a repeated one takes its last value, and after a mistake
// the earlier ones stay set. Help returns at once, without looking at what follows it.
WebCommand ParseWebOptions(const std::vector<std::string>& args, WebOptions& options,
                           std::string& why) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--help" || arg == "-h") return WebCommand::Help;
        if (arg == "--no-public") {
            options.publicPage = false;
            continue;
        }
        // An option with a value must be named here and have a branch below; named only here, it
        // would be accepted and its value ignored.
        const bool takesValue = arg == "--listen" || arg == "--node" || arg == "--password-file" ||
                                arg == "--session-minutes" || arg == "--add-sysop";
        if (!takesValue) {
            why = "unknown option " + arg + " (murmurix-web --help lists them)";
            return WebCommand::Mistake;
        }
        if (i + 1 >= args.size()) {
            why = arg + " needs a value";
            return WebCommand::Mistake;
        }
        // The next argument is taken whatever it looks like: "--password-file --no-public" names a
        // file "--no-public" and leaves the public page on.
        const std::string& value = args[++i];
        if (arg == "--listen") {
            if (!listenOn(value, options.address, options.port)) {
                why = "--listen " + value + ": expected ADDRESS:PORT, such as 127.0.0.1:8080";
                return WebCommand::Mistake;
            }
        } else if (arg == "--node") {
            if (!WholeNumber(value, 1, 255, options.node)) {
                why = "--node " + value + ": expected a node number from 1 to 255";
                return WebCommand::Mistake;
            }
        } else if (arg == "--session-minutes") {
            if (!WholeNumber(value, 1, 24 * 60, options.sessionMinutes)) {
                why = "--session-minutes " + value + ": expected 1 to 1440 minutes";
                return WebCommand::Mistake;
            }
        } else if (arg == "--password-file") {
            options.passwordFile = value;
        } else if (arg == "--add-sysop") {
            // The same rule ParseSysopLogins applies, so a name accepted here can be read back
            // from the file.
            if (!ValidSysopName(value)) {
                why = "--add-sysop " + value +
                      ": a sysop's name is 1 to 16 letters, digits, - _ or .";
                return WebCommand::Mistake;
            }
            options.addSysop = value;
        }
    }
    // Needed for adding a sysop too, as that is the file the login goes into.
    if (options.passwordFile.empty()) {
        why = "--password-file FILE is needed: the sysops' names and password hashes";
        return WebCommand::Mistake;
    }
    return options.addSysop.empty() ? WebCommand::Run : WebCommand::AddSysop;
}

// The defaults and limits in this text are written out by hand; a change to the checks above or to
// the defaults in WebOptions must be repeated here.
std::string WebUsage() {
    return "usage: murmurix-web --password-file FILE [options]\n"
           "       murmurix-web --add-sysop NAME --password-file FILE < password\n"
           "The board at a glance in a browser: the sysop's live view of every node, room,\n"
           "MAIN's lines and the link, the sysop's orders, and a public who's-chatting page.\n"
           "MXHOME names the installation, as for a node.\n"
           "  --password-file FILE    the sysops' logins, one \"name:hash\" a line, mode 0600\n"
           "  --add-sysop NAME        sets NAME's password (read from standard input) in the\n"
           "                          password file, making the file when it is missing\n"
           "  --listen ADDRESS:PORT   where to listen (default 127.0.0.1:8080; port 0: any)\n"
           "  --node N                the node the web view takes (default: the highest)\n"
           "  --no-public             no public page (/public/who.json, /public/who.html)\n"
           "  --session-minutes M     a login not used for M minutes ends (default 30)\n";
}

}  // namespace mx
