#pragma once
// TCP on 127.0.0.1 for tests and the benchmark runner: a free port, a client connection to a
// port, and a whole connection made here (the client's end and the accepted end, as a board
// holds a caller's connection).  Every descriptor is close-on-exec and has Nagle's algorithm
// off, as a terminal client and a door have it: a key or a line goes out at once.
#include <string_view>

namespace mx::test {

/// A TCP port on 127.0.0.1 that nothing listens on now, chosen by the kernel; 0 on failure.
int FreeLoopbackPort();

/// A connected, close-on-exec client socket to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);

/// Both ends of one loopback connection; throws std::runtime_error when it cannot be made.
struct TcpConnection {
    int client = -1;  // the caller's end
    int server = -1;  // the accepted end, which a board hands to a door
};
TcpConnection LoopbackConnection();
/// The two ends of one loopback connection in the form of socketpair(): fds[0] the accepted
/// end (the door's), fds[1] the caller's.  0, or -1 when it cannot be made.
int TcpPair(int fds[2]);

/// Nagle's algorithm off on a TCP socket.
void NoDelay(int fd);
/// Sends every byte on a socket (no SIGPIPE); stops early only when the connection is gone.
void SendAll(int fd, std::string_view bytes);

}  // namespace mx::test
