#pragma once
// TCP on 127.0.0.1 for tests and the benchmark runner: a free port, and a client connection to
// a port with Nagle's algorithm off, as a terminal client has it.
namespace mx::test {

/// A TCP port on 127.0.0.1 that nothing listens on now, chosen by the kernel; 0 on failure.
int FreeLoopbackPort();

/// A connected, close-on-exec client socket to 127.0.0.1:port; -1 on failure.
int ConnectLoopback(int port);

}  // namespace mx::test
