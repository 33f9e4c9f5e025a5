/*
 * Reads the command line of the link into LinkOptions and supplies its help text. ParseLinkOptions
 * checks each value as it meets it, and after the loop the rules that tie options to one another,
 * since they may come in any order. The first mistake ends the parsing with one line of
 * explanation in `why`. Files named by options are not opened here; only their names are stored.
 */
#include "link/link_options.h"

#include "link/wire_format.h"
#include "util/strings.h"

namespace mx {
namespace {

// The length covers the leading sign plus 1 to 49 characters. A space would end the parameter in
// an IRC line, and a comma would make JOIN see two channels.
bool validChannel(std::string_view name) {
    if (name.size() < 2 || name.size() > 50) return false;
    if (name[0] != '#' && name[0] != '&' && name[0] != '+' && name[0] != '!') return false;
    for (char c : name)
        if (c == ' ' || c == ',' || c == '\x07' || c == '\r' || c == '\n' || c == '\0')
            return false;
    return true;
}

// The first character may be a letter or one of the special signs but not a digit or a dash, so
// "Board-1" passes and "1Board" does not.
bool validNick(std::string_view nick) {
    if (nick.empty() || nick.size() > 30) return false;
    const auto letter = [](char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); };
    const auto special = [](char c) {
        return std::string_view("[]\\`_^{|}").find(c) != std::string_view::npos;
    };
    if (!letter(nick[0]) && !special(nick[0])) return false;
    for (char c : nick)
        if (!letter(c) && !special(c) && !(c >= '0' && c <= '9') && c != '-') return false;
    return true;
}

}  // namespace

// The default is worked out on each call, so it follows the board tag, and `nick` stays empty when
// none was given.
std::string LinkOptions::Nick() const { return nick.empty() ? WireTag(board) : nick; }

// Port 0 on success means that none was given. On failure `host` may already have been written, so
// callers should use it only when the result is true.
bool ParseServer(std::string_view text, std::string& host, int& port) {
    port = 0;
    std::string_view portText;
    if (!text.empty() && text.front() == '[') {
        const size_t close = text.find(']');
        if (close == std::string_view::npos) return false;
        // In "[::1]:6697" the bracket closes at 4, so the host is the 3 characters "::1" and the
        // rest is ":6697". Only a colon and a port may follow the bracket.
        host = std::string(text.substr(1, close - 1));
        std::string_view rest = text.substr(close + 1);
        if (!rest.empty()) {
            if (rest.front() != ':') return false;
            portText = rest.substr(1);
            if (portText.empty()) return false;
        }
    } else {
        // "host:6697" has one colon and is split there. "::1" has more than one, so its colons
        // belong to the address and the whole text is the host; a port then needs the brackets.
        const size_t colon = text.find(':');
        // More than one colon without brackets: an IPv6 address alone.
        if (colon != std::string_view::npos &&
            text.find(':', colon + 1) == std::string_view::npos) {
            host = std::string(text.substr(0, colon));
            portText = text.substr(colon + 1);
            // A colon with nothing behind it is refused here, because an empty port text further
            // down stands for no port at all.
            if (portText.empty()) return false;
        } else {
            host = std::string(text);
        }
    }
    if (host.empty()) return false;
    return portText.empty() || WholeNumber(portText, 1, 65535, port);
}

// `args` must not include the program's name, as the first entry is already read as an option.
// Values are stored as they are read, so after Mistake the options may be half filled. A repeated
// option replaces its earlier value, except --peer and --peer-account, which add to their lists.
LinkCommand ParseLinkOptions(const std::vector<std::string>& args, LinkOptions& options,
                             std::string& why) {
    bool haveServer = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes effect as soon as it is reached: later arguments are not looked at, but a mistake
        // before it is reported instead.
        if (arg == "--help" || arg == "-h") return LinkCommand::Help;
        if (arg == "--tls") {
            options.tls = true;
            continue;
        }
        if (arg == "--no-join-notices") {
            options.joinNotices = false;
            continue;
        }
        if (arg == "--sasl") {
            options.sasl = true;
            continue;
        }
        // This list and the chain of branches below must name the same options. One missing here
        // is reported as unknown; one without a branch would be accepted and its value silently
        // dropped.
        const bool takesValue = arg == "--server" || arg == "--channel" || arg == "--board" ||
                                arg == "--nick" || arg == "--node" || arg == "--password-file" ||
                                arg == "--ca-file" || arg == "--peer" ||
                                arg == "--channel-key-file" || arg == "--peer-key-file" ||
                                arg == "--sasl-account" || arg == "--peer-account";
        if (!takesValue) {
            why = "unknown argument \"" + arg + "\" (murmurix-link --help lists the options)";
            return LinkCommand::Mistake;
        }
        if (i + 1 >= args.size()) {
            why = arg + " needs a value (murmurix-link --help lists the options)";
            return LinkCommand::Mistake;
        }
        // Moves past the value so that the loop does not read it as an option. It is taken as it
        // stands, even if it begins with dashes.
        const std::string& value = args[++i];
        if (arg == "--server") {
            if (!ParseServer(value, options.host, options.port)) {
                why = "--server \"" + value + "\" is not HOST or HOST:PORT (a port 1 to 65535)";
                return LinkCommand::Mistake;
            }
            haveServer = true;
        } else if (arg == "--channel") {
            if (!validChannel(value)) {
                why =
                    "--channel \"" + value +
                    "\" is not a channel name (\"#\" and up to 49 characters, no spaces or commas)";
                return LinkCommand::Mistake;
            }
            options.channel = value;
        } else if (arg == "--board") {
            if (!ValidBoardTag(value)) {
                why = "--board \"" + value + "\" is not a board tag (1 to 8 letters and digits)";
                return LinkCommand::Mistake;
            }
            // Compared in its WireTag form, the form the default nick also takes, rather than as
            // typed. A board with this tag could not be told from plain IRC users.
            if (WireTag(value) == "IRC") {
                why = "--board IRC is the name the boards give plain IRC users; choose another tag";
                return LinkCommand::Mistake;
            }
            options.board = value;
        } else if (arg == "--nick") {
            if (!validNick(value)) {
                why = "--nick \"" + value +
                      "\" is not an IRC nick (a letter first, then letters, "
                      "digits and -[]\\`_^{|}, at most 30)";
                return LinkCommand::Mistake;
            }
            options.nick = value;
        } else if (arg == "--node") {
            if (!WholeNumber(value, 1, 255, options.node)) {
                why = "--node \"" + value + "\" is not a node number (1 to 255)";
                return LinkCommand::Mistake;
            }
        } else if (arg == "--password-file") {
            options.passwordFile = value;
        } else if (arg == "--sasl-account") {
            // The length is given because a view made from the bare literal would end at the NUL
            // and search for the space alone. NUL matters since SASL PLAIN uses it to separate its
            // fields.
            if (value.empty() ||
                value.find_first_of(std::string_view(" \0", 2)) != std::string::npos) {
                why = "--sasl-account \"" + value + "\" is not an account name";
                return LinkCommand::Mistake;
            }
            options.saslAccount = value;
            // Naming an account implies --sasl, so the password file check after the loop applies
            // to it too.
            options.sasl = true;
        } else if (arg == "--ca-file") {
            options.caFile = value;
        } else if (arg == "--channel-key-file") {
            options.channelKeyFile = value;
        } else if (arg == "--peer-key-file") {
            options.peerKeyFile = value;
        } else if (arg == "--peer-account") {
            // Splits at the first equals sign, so "SUE=a=b" gives the tag "SUE" and the account
            // "a=b". Without one the whole value becomes the tag and the account stays empty,
            // which the check below refuses.
            const size_t equals = value.find('=');
            const std::string tag = value.substr(0, std::min(equals, value.size()));
            const std::string account =
                equals == std::string::npos ? std::string() : Trim(value.substr(equals + 1));
            if (!ValidBoardTag(tag) || account.empty() ||
                account.find_first_of(" ,\r\n") != std::string::npos) {
                why = "--peer-account \"" + value +
                      "\" is not TAG=ACCOUNT (a board tag, and the network account of its link)";
                return LinkCommand::Mistake;
            }
            options.peerAccounts.emplace_back(tag, account);
        } else if (arg == "--peer") {
            // For "a,,b" the starts are 0, 2 and 3: "a" is added, the empty piece skipped, "b"
            // added, and the next start, 5, is past the size of 4 and ends the loop. An empty
            // value runs once and adds nothing.
            for (size_t start = 0; start <= value.size();) {
                const size_t comma = std::min(value.find(',', start), value.size());
                const std::string nick = Trim(std::string_view(value).substr(start, comma - start));
                if (!nick.empty()) options.peers.push_back(nick);
                start = comma + 1;
            }
        }
    }
    // Names only the first option missing, in the order server, channel, board.
    if (!haveServer || options.channel.empty() || options.board.empty()) {
        why = std::string("missing ") +
              (!haveServer               ? "--server"
               : options.channel.empty() ? "--channel"
                                         : "--board") +
              " (murmurix-link --help lists the options)";
        return LinkCommand::Mistake;
    }
    // Also reached through --sasl-account alone, which switches sasl on.
    if (options.sasl && options.passwordFile.empty()) {
        why = "--sasl logs in with the password of --password-file; name that file";
        return LinkCommand::Mistake;
    }
    if (!options.caFile.empty() && !options.tls) {
        why = "--ca-file is for --tls connections; add --tls or leave it out";
        return LinkCommand::Mistake;
    }
    // Either proof is enough for the whole list: one key file or a single --peer-account entry
    // satisfies the check, whichever nicks were named.
    if (!options.peers.empty() && options.peerKeyFile.empty() && options.peerAccounts.empty()) {
        why =
            "--peer needs --peer-key-file or --peer-account: a nick alone proves nothing, "
            "anyone may take it";
        return LinkCommand::Mistake;
    }
    return LinkCommand::Run;
}

// The limits quoted here repeat those enforced above, such as 1 to 8 characters for a tag, so a
// change to one needs the other. The default ports are only described: the parser leaves the port
// at 0 when none is given. The pieces join into one string, so each line has to bring its own line
// end.
std::string LinkUsage() {
    return "usage: murmurix-link --server HOST[:PORT] --channel '#name' --board TAG\n"
           "                     [--nick NICK] [--node N] [--tls] [--ca-file FILE]\n"
           "                     [--password-file FILE] [--channel-key-file FILE]\n"
           "                     [--peer NICK[,NICK...] --peer-key-file FILE]\n"
           "                     [--peer-account TAG=ACCOUNT]\n"
           "                     [--sasl [--sasl-account NAME]] [--no-join-notices]\n"
           "\n"
           "Links the MAIN room of the Murmurix installation in MXHOME to a channel of an IRC\n"
           "network: public lines and actions of MAIN go to the channel as <Handle@TAG>, the\n"
           "channel's lines come into MAIN.  Whispers, pages and private rooms stay on the board.\n"
           "\n"
           "  --server HOST[:PORT]  the IRC server (port 6667, or 6697 with --tls)\n"
           "  --channel '#name'     the channel the boards share\n"
           "  --board TAG           this board's short name: 1 to 8 letters and digits\n"
           "  --nick NICK           the link's nick (default: the board tag)\n"
           "  --node N              the node the link takes (default: the highest, MaxNodes)\n"
           "  --tls                 connect with TLS; the certificate must be valid for HOST\n"
           "  --ca-file FILE        trust the certificates in FILE instead of the system's\n"
           "  --password-file FILE  the server password, first line of FILE (mode 600)\n"
           "  --channel-key-file FILE  the channel's key (+k), first line of FILE (mode 600)\n"
           "  --peer NICK[,NICK]    the nicks of the other boards' links, asked to prove\n"
           "                        themselves when they are seen in the channel\n"
           "  --peer-key-file FILE  the key the linked boards' sysops share, first line of\n"
           "                        FILE (mode 600): only a link that proves it holds the\n"
           "                        key speaks for its board's callers; anyone else's lines\n"
           "                        are shown as an IRC user's (nick/IRC)\n"
           "  --peer-account TAG=ACCOUNT  on a network with accounts: a --peer nick logged\n"
           "                        in to ACCOUNT (as WHOIS shows it) is board TAG's link\n"
           "  --sasl                log in by SASL PLAIN with the password of --password-file\n"
           "                        (instead of sending it as the server password)\n"
           "  --sasl-account NAME   the account SASL logs in to (default: the nick)\n"
           "  --no-join-notices     do not tell MAIN when IRC users join or leave the channel\n"
           "  --help                this text\n"
           "\n"
           "Each log line goes to standard error with the time (UTC) in front, or without it\n"
           "when standard error is the systemd journal, which stamps every line itself.  The\n"
           "link ends with status 1 when the server or the channel refuses it in a way that\n"
           "trying again cannot cure (a wrong password or key, a ban, a nick it will not\n"
           "take), after three tries, so that the service manager shows why.\n";
}

}  // namespace mx
