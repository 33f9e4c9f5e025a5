#pragma once
// A TCP connection to a chat server, in plain text or TLS (OpenSSL), for the chat-network
// link.  It reports what happened (bytes, nothing yet, the connection gone); the link
// decides what to do about it.  After the connection is made the descriptor is
// non-blocking, so the link's one wait covers it beside the message ring.
#include <memory>
#include <string>
#include <string_view>

namespace mx {

struct NetOptions {
    bool tls = false;
    /// A file of trusted certificates (PEM) in place of the system's; empty: the system's.
    std::string caFile;
    /// How long the connection and the TLS handshake may take, and a write may wait.
    int timeoutMs = 15000;
};

class NetStream {
public:
    /// Connects to host:port, trying every address the name has; with tls, the server's
    /// certificate must be valid for the host name.  Nothing, with `why` set to one line for
    /// the sysop, when it cannot.
    static std::unique_ptr<NetStream> Connect(const std::string& host, int port,
                                              const NetOptions& options, std::string& why);
    ~NetStream();
    NetStream(const NetStream&) = delete;
    NetStream& operator=(const NetStream&) = delete;

    /// The descriptor to wait on for input.
    int Fd() const { return fd_; }

    enum class Result { Data, Nothing, Closed };
    /// Appends what has arrived (never waits).  Closed once the server has closed the
    /// connection or it failed; `why` then says how.
    Result Read(std::string& into);
    /// Writes all bytes, waiting for room up to the time-out; false when the connection is
    /// lost (or the wait ran out), with Why() saying how.
    bool Write(std::string_view bytes);
    const std::string& Why() const { return why_; }
    /// "TLSv1.3" and the like, or "plain text".
    std::string Protocol() const;

private:
    struct Tls;
    NetStream(int fd, int timeoutMs);

    int fd_ = -1;
    int timeoutMs_ = 15000;
    std::unique_ptr<Tls> tls_;
    std::string why_;
};

}  // namespace mx
