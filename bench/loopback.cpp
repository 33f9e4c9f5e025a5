/*
 * Connects an inbox to a loopback port; a failed Connect() leaves its descriptor unchanged.
 */
#include "loopback.h"

namespace mx::bench {

bool SocketClient::Connect(int port) {
    const int fd = ConnectLoopback(port);
    if (fd < 0) return false;
    adopt(fd);
    return true;
}

void SocketClient::Send(std::string_view bytes) { SendAll(Fd(), bytes); }

}  // namespace mx::bench
