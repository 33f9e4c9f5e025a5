#pragma once
// The web view's command line:
//   murmurix-web --password-file FILE [--listen ADDRESS:PORT] [--node N]
//                [--no-public] [--session-minutes M]
//   murmurix-web --add-sysop NAME --password-file FILE     (the password on standard input)
// MXHOME names the installation as for a node.  A mistake gives one line saying what was
// wrong and what was expected.
#include <string>
#include <vector>

namespace mx {

inline constexpr int kWebPort = 8080;

struct WebOptions {
    std::string address = "127.0.0.1";
    int port = kWebPort;
    int node = 0;  // 0: the installation's highest, Cfg.MaxNodes
    std::string passwordFile;
    bool publicPage = true;
    int sessionMinutes = 30;  // a session not used for this long ends
    std::string addSysop;     // --add-sysop: the name whose password is set
};

enum class WebCommand { Run, AddSysop, Help, Mistake };

/// Reads the arguments (without the program name).  On a mistake, `why` holds one line.
WebCommand ParseWebOptions(const std::vector<std::string>& args, WebOptions& options,
                           std::string& why);

/// The text of --help.
std::string WebUsage();

}  // namespace mx
