#pragma once
// The web view's run from start to end: the password file and the installation read, the
// node taken, the server started; then one loop on the board's thread that reads the ring
// as a node does, keeps the views of the board up to date, carries out the sysop's orders,
// and waits on the ring, the board's files, the server's wake-ups and the signals, until
// SIGTERM or SIGINT.
#include <string>
#include <vector>

namespace mx {

class LinkPlatform;
struct WebOptions;

/// Runs the web view; 0 after a stop by signal, 1 when it cannot start (one line on
/// standard error says why).
int RunWeb(LinkPlatform& platform, const WebOptions& options);
/// Sets a sysop's password in the password file (the password read from standard input).
int AddSysop(const WebOptions& options);

/// main() of murmurix-web: the arguments without the program name.
int WebMain(LinkPlatform& platform, const std::vector<std::string>& args);

}  // namespace mx
