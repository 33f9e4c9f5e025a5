#include "platform/socket_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

#include "ground/errors.h"

namespace mx {

namespace {

int socketOption(int handle, int option) {
    int value = -1;
    socklen_t size = sizeof value;
    if (::getsockopt(handle, SOL_SOCKET, option, &value, &size) != 0) return -1;
    return value;
}

// What is wrong with the handle as a caller's connection, or nothing: only a connected TCP
// socket is a caller.  Spoken telnet to, a Unix-domain socket would be some local program;
// read from, a listening or UDP socket would look like a caller who hung up at once.
std::string notACaller(int handle) {
    struct stat st {};
    if (handle < 0 || fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode))
        return "is not an open socket";
    const int domain = socketOption(handle, SO_DOMAIN);
    if (domain != AF_INET && domain != AF_INET6)
        return domain == AF_UNIX ? "is a Unix-domain socket, not a TCP connection"
                                 : "is not an Internet (TCP) socket";
    if (socketOption(handle, SO_TYPE) != SOCK_STREAM) return "is not a TCP socket (UDP or raw)";
    if (socketOption(handle, SO_ACCEPTCONN) == 1)
        return "is a listening socket, not a caller's connection";
    struct sockaddr_storage peer {};
    socklen_t size = sizeof peer;
    if (::getpeername(handle, reinterpret_cast<sockaddr*>(&peer), &size) != 0)
        return "is a TCP socket with no caller connected";
    return {};
}

}  // namespace

SocketPort::SocketPort(int handle) : StreamPort(handle, handle) {
    if (const std::string why = notACaller(handle); !why.empty()) {
        throw RunError(kErrBadPortChoice,
                       "MXPORT=socket:" + std::to_string(handle) + ": handle " +
                           std::to_string(handle) + " " + why +
                           "; the board must pass the caller's TCP connection on that handle. "
                           "Murmurix ends.");
    }
    // Keys are echoed one by one; waiting to fill a segment would only delay them.
    int one = 1;
    setsockopt(handle, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    sendRaw(telnet_.Start());
}

void SocketPort::decode(const uint8_t* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i)
        if (auto b = telnet_.Feed(bytes[i])) accept(*b);
    std::string replies = telnet_.TakeReplies();
    if (!replies.empty()) sendRaw(replies);
}

std::string SocketPort::encode(std::string_view bytes) {
    return TelnetEncode(bytes, telnet_.BinaryOut());
}

long SocketPort::readSome(uint8_t* buffer, size_t size) {
    return ::recv(inFd_, buffer, size, MSG_DONTWAIT);
}

long SocketPort::writeSome(const char* bytes, size_t size) {
    // Never blocking, whatever mode the board left the socket in.
    return ::send(outFd_, bytes, size, MSG_NOSIGNAL | MSG_DONTWAIT);
}

void SocketPort::SetDtr(bool on) {
    if (on || hungUp_) {
        Flush();
        return;
    }
    Drain(std::chrono::milliseconds(2000));
    ::shutdown(inFd_, SHUT_RDWR);
    hungUp_ = true;
    markLost();
}

}  // namespace mx
