#pragma once
// The link's run from start to end: the installation's shared files opened, the node taken,
// then one loop that waits on the ring, the connection and the signals, and moves MAIN's
// public lines to the channel and the channel's lines into MAIN until SIGTERM or SIGINT.
#include <string>
#include <vector>

namespace mx {

class LinkPlatform;
struct LinkOptions;

/// Runs the link; the process's exit code (0 after a stop by signal, 1 when the link
/// cannot start or the network refused it in a way that trying again cannot cure, with a
/// line on standard error saying why).
int RunLink(LinkPlatform& platform, const LinkOptions& options);

/// main() of murmurix-link: the arguments without the program name.
int LinkMain(LinkPlatform& platform, const std::vector<std::string>& args);

}  // namespace mx
