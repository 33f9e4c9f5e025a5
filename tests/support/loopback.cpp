#include "support/loopback.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

namespace mx::test {
namespace {

// Port 0 is used with bind to let the kernel choose.
sockaddr_in loopback(int port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return a;
}

}  // namespace

int FreeLoopbackPort() {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return 0;
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    int port = 0;
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &size) == 0)
        port = ntohs(a.sin_port);
    // The port is free again from here on, so another program may take it before the caller binds
    // it.
    close(fd);
    return port;
}

int ConnectLoopback(int port) {
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in a = loopback(port);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    NoDelay(fd);
    return fd;
}

void NoDelay(int fd) {
    // Small writes then leave at once and do not wait for earlier data to be acknowledged.
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

void SendAll(int fd, std::string_view bytes) {
    while (!bytes.empty() && fd >= 0) {
        // Sending to a closed peer then gives an error, not a SIGPIPE that would end the test
        // program.
        const ssize_t n = send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

TcpConnection LoopbackConnection() {
    const int listener = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener < 0) throw std::runtime_error("socket failed");
    sockaddr_in a = loopback(0);
    socklen_t size = sizeof a;
    if (bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener, 1) != 0 ||
        getsockname(listener, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        close(listener);
        throw std::runtime_error("cannot listen on loopback");
    }
    TcpConnection c;
    // One thread can do both ends: the kernel completes the connection in the listener's queue, so
    // connect returns before accept4 is called.
    c.client = ConnectLoopback(ntohs(a.sin_port));
    if (c.client >= 0) c.server = accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
    close(listener);
    if (c.server < 0) {
        if (c.client >= 0) close(c.client);
        throw std::runtime_error("cannot make a loopback connection");
    }
    NoDelay(c.server);
    return c;
}

int TcpPair(int fds[2]) {
    try {
        const TcpConnection c = LoopbackConnection();
        // Index 0 is the accepting end and 1 the connecting end; on failure the array is left
        // untouched.
        fds[0] = c.server;
        fds[1] = c.client;
        return 0;
    } catch (const std::exception&) {
        return -1;
    }
}

}  // namespace mx::test
