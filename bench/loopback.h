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

// The loopback helpers the tests use.
using test::ConnectLoopback;
using test::FreeLoopbackPort;
using test::LoopbackConnection;
using test::NoDelay;
using test::SendAll;
using test::TcpConnection;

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
