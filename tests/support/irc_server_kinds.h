#pragma once
// The IRC servers the tests' network can be: ngircd (the default, what CI runs), inspircd or
// ircd-hybrid, chosen with MX_IRC_SERVER=ngircd|inspircd|hybrid (scripts/link-servers.sh runs
// the link's end-to-end tests against each). The servers other than ngircd refuse to run as
// root, so under root their process runs as nobody, in a directory handed to nobody.
// ngircd and ircd-hybrid conflict as Debian packages: MX_IRC_SERVER_ROOT names a directory
// where a server's package was unpacked (dpkg-deb -x), to run it from there ("/" when unset).
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace mx::test {

enum class IrcServerKind { Ngircd, Inspircd, Hybrid };

/// What MX_IRC_SERVER names; ngircd when it is unset or empty. An unknown name ends the
/// test program with a message (a run against the wrong server would prove nothing).
IrcServerKind ChosenIrcServerKind();
const char* IrcServerName(IrcServerKind kind);
/// The server's program, under MX_IRC_SERVER_ROOT (for ngircd, MX_NGIRCD when set).
std::string IrcServerProgram(IrcServerKind kind);

/// How a server other than ngircd is to be started.
struct IrcServerSetup {
    const TempDir* dir = nullptr;
    int port = 0;
    int tlsPort = 0;  // 0: no TLS port
    bool throttleOff = false;
};

/// Writes the configuration of inspircd or ircd-hybrid into the setup's directory (its
/// default limits, except those that every client coming from 127.0.0.1 would trip) and
/// gives the command line that runs it in the foreground; empty, with why, when it cannot.
std::vector<std::string> PrepareIrcServer(IrcServerKind kind, const IrcServerSetup& setup,
                                          std::string& why);

/// In the child, just before exec: a server that refuses root runs as nobody (an unpacked
/// ircd-hybrid in a mount namespace of its own that shows it its modules).
void DropRootForIrcServer(IrcServerKind kind);

}  // namespace mx::test
