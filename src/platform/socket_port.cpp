#include "platform/socket_port.h"

#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <cstring>

#include "ground/errors.h"

namespace mx {

SocketPort::SocketPort(int handle) : StreamPort(handle, handle) {
    struct stat st {};
    if (handle < 0 || fstat(handle, &st) != 0 || !S_ISSOCK(st.st_mode)) {
        throw RunError(kErrBadPortChoice,
                       "MXPORT=socket:" + std::to_string(handle) + ": handle " +
                           std::to_string(handle) +
                           " is not an open socket; the board must pass the caller's "
                           "connection on that handle. Murmurix ends.");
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
