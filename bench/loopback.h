#pragma once
// TCP on 127.0.0.1 for the runner: a free port, a client connection to a port, and a whole
// connection made here (the client's end and the accepted end, as a board holds a caller's
// connection).  Every descriptor is close-on-exec and has Nagle's algorithm off, as a
// terminal client and a door have it: a key or a line goes out at once.  A SocketClient is
// the client's end, reading what arrives the moment it arrives (an Inbox).
#include <string>
#include <string_view>

#include "inbox.h"
#include "support/loopback.h"

namespace mx::bench {

// A free port and a client connection to one, as the tests make them.
using test::ConnectLoopback;
using test::FreeLoopbackPort;

/// Both ends of one loopback connection; throws std::runtime_error when it cannot be made.
struct TcpConnection {
    int client = -1;  // the caller's end
    int server = -1;  // the accepted end, which a board hands to a door
};
TcpConnection LoopbackConnection();

/// Nagle's algorithm off on a TCP socket.
void NoDelay(int fd);
/// Sends every byte on a socket (no SIGPIPE); stops early only when the connection is gone.
void SendAll(int fd, std::string_view bytes);

/// A client's end of a connection: what it sends, and what arrives, as it arrives.
class SocketClient : public Inbox {
public:
    /// Takes over a connected socket (-1: none yet; Connect makes one).
    explicit SocketClient(int fd = -1) : Inbox(fd) {}
    /// Connects to 127.0.0.1:port; false when nothing answers.
    bool Connect(int port);
    /// The bytes as they go on the wire.
    void Send(std::string_view bytes);
};

}  // namespace mx::bench
