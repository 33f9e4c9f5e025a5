#pragma once
// The link's command line:
//   murmurix-link --server HOST[:PORT] --channel '#name' --board TAG [--nick NICK] [--node N]
//                 [--tls] [--ca-file FILE] [--password-file FILE] [--channel-key-file FILE]
//                 [--peer NICK[,NICK...] --peer-key-file FILE | --peer-account TAG=ACCOUNT]
// MXHOME names the installation as for a node.  A mistake gives one line saying what was
// wrong and what was expected.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace mx {

inline constexpr int kIrcPort = 6667;
inline constexpr int kIrcTlsPort = 6697;

struct LinkOptions {
    std::string host;
    int port = 0;  // 0: 6667, or 6697 with --tls
    std::string channel;
    std::string board;  // the tag as given; on the wire in upper case
    std::string nick;   // empty: the board tag
    int node = 0;       // 0: the installation's highest node, Cfg.MaxNodes
    bool tls = false;
    std::string caFile;
    std::string passwordFile;
    std::string channelKeyFile;      // the channel's key (+k), first line
    std::string peerKeyFile;         // the key the linked boards' sysops share, first line
    std::vector<std::string> peers;  // the nicks of other boards' links (--peer)
    // Network accounts that vouch for a board's link (--peer-account TAG=ACCOUNT).
    std::vector<std::pair<std::string, std::string>> peerAccounts;

    int Port() const { return port != 0 ? port : (tls ? kIrcTlsPort : kIrcPort); }
    std::string Nick() const;
};

enum class LinkCommand { Run, Help, Mistake };

/// Reads the arguments (without the program name).  On a mistake, `why` holds one line.
LinkCommand ParseLinkOptions(const std::vector<std::string>& args, LinkOptions& options,
                             std::string& why);

/// "HOST", "HOST:PORT", "[V6ADDRESS]:PORT" into host and port (0 when none is given).
bool ParseServer(std::string_view text, std::string& host, int& port);

/// The text of --help.
std::string LinkUsage();

}  // namespace mx
