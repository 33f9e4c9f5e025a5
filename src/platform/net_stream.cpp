/*
 * Makes and runs one connection, plain TCP or TLS over the same non-blocking descriptor. Connect
 * looks up the host, tries its addresses, and with TLS completes the handshake before the stream
 * is handed out, so tls_ being set is what tells Read, Write and the destructor which path to
 * take. Read takes what is there without waiting, while Write polls until all is sent or its time
 * is up. Both leave the reason for a failure in why_; Connect, having no stream to give, puts it
 * in the caller's text.
 */
#include "platform/net_stream.h"

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>

namespace mx {
namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative time-out as "wait for ever": a deadline passed 20 ms
// ago must give 0, not -20.
int msLeft(Clock::time_point deadline) {
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// True also when poll reports only an error or hang-up; the caller's next socket call then finds
// out which. The remaining time is worked out anew on each round, so signals that interrupt the
// poll do not lengthen the wait.
bool waitFor(int fd, short events, Clock::time_point deadline) {
    while (true) {
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, msLeft(deadline));
        if (n > 0) return true;
        if (n == 0) return false;
        if (errno != EINTR) return false;
    }
}

std::string sslError() {
    const unsigned long e = ERR_get_error();
    if (e == 0) return "the connection ended during the exchange";
    char text[256];
    ERR_error_string_n(e, text, sizeof text);
    // ERR_get_error took only the oldest entry. Any others are dropped here, since SSL_get_error
    // looks at the same queue and would misread a later call's outcome.
    ERR_clear_error();
    return text;
}

// A connected, non-blocking socket to one of the host's addresses, or -1 and why.
int connectTcp(const std::string& host, int port, Clock::time_point deadline, std::string& why) {
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &found);
    if (rc != 0) {
        why = "cannot find " + host + ": " + ::gai_strerror(rc);
        return -1;
    }
    int fd = -1;
    // Set beforehand for the case where no socket can be made at all. It stays set on success too,
    // so the text means something only when -1 is returned.
    why = "cannot connect to " + host + " port " + service;
    for (addrinfo* a = found; a && fd < 0; a = a->ai_next) {
        fd = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
        if (fd < 0) continue;
        int error = 0;
        if (::connect(fd, a->ai_addr, a->ai_addrlen) != 0) {
            error = errno;
            if (error == EINPROGRESS) {
                // ETIMEDOUT stands unless the wait ends in time; then SO_ERROR overwrites it with
                // the connection's real outcome, 0 when it was made. All addresses share the one
                // deadline.
                error = ETIMEDOUT;
                if (waitFor(fd, POLLOUT, deadline)) {
                    socklen_t size = sizeof error;
                    ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size);
                }
            }
        }
        if (error != 0) {
            why = "cannot connect to " + host + " port " + service + ": " + std::strerror(error);
            ::close(fd);
            fd = -1;
        }
    }
    ::freeaddrinfo(found);
    if (fd >= 0) {
        // Short lines go out at once instead of being held back to be joined with later ones.
        const int one = 1;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    }
    return fd;
}

}  // namespace

// Owns both OpenSSL handles, either of which may still be null, so an early return in Connect
// frees whatever was made by then.
struct NetStream::Tls {
    SSL_CTX* context = nullptr;
    SSL* ssl = nullptr;
    ~Tls() {
        if (ssl) SSL_free(ssl);
        if (context) SSL_CTX_free(context);
    }
};

NetStream::NetStream(int fd, int timeoutMs) : fd_(fd), timeoutMs_(timeoutMs) {}

// The closing alert still needs the descriptor, so it goes first. SSL_set_fd leaves the
// descriptor's ownership with the stream, which is why it is closed here.
NetStream::~NetStream() {
    if (tls_ && tls_->ssl) SSL_shutdown(tls_->ssl);  // a courtesy; its answer is not awaited
    tls_.reset();
    if (fd_ >= 0) ::close(fd_);
}

std::unique_ptr<NetStream> NetStream::Connect(const std::string& host, int port,
                                              const NetOptions& options, std::string& why) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(options.timeoutMs);
    const int fd = connectTcp(host, port, deadline, why);
    if (fd < 0) return nullptr;
    // From here the stream owns the descriptor, and every failing return below closes it. The
    // local tls is declared later and so is freed before that.
    std::unique_ptr<NetStream> stream(new NetStream(fd, options.timeoutMs));
    if (!options.tls) return stream;

    auto tls = std::make_unique<Tls>();
    tls->context = SSL_CTX_new(TLS_client_method());
    if (!tls->context) {
        why = "TLS: " + sslError();
        return nullptr;
    }
    SSL_CTX_set_min_proto_version(tls->context, TLS1_2_VERSION);
    SSL_CTX_set_verify(tls->context, SSL_VERIFY_PEER, nullptr);
    const bool trusted =
        options.caFile.empty()
            ? SSL_CTX_set_default_verify_paths(tls->context) == 1
            : SSL_CTX_load_verify_locations(tls->context, options.caFile.c_str(), nullptr) == 1;
    if (!trusted) {
        why = "TLS: cannot read the trusted certificates" +
              (options.caFile.empty() ? std::string() : " in " + options.caFile) + ": " +
              sslError();
        return nullptr;
    }
    tls->ssl = SSL_new(tls->context);
    if (!tls->ssl || SSL_set_fd(tls->ssl, fd) != 1) {
        why = "TLS: " + sslError();
        return nullptr;
    }
    SSL_set_tlsext_host_name(tls->ssl, host.c_str());
    // The certificate must name the host (or hold its address).
    X509_VERIFY_PARAM* param = SSL_get0_param(tls->ssl);
    // A certificate for "*.example.com" can still match, one for "irc*.example.com" cannot.
    X509_VERIFY_PARAM_set_hostflags(param, X509_CHECK_FLAG_NO_PARTIAL_WILDCARDS);
    // Succeeds only when the host is written as an IP address; any other text is checked as a DNS
    // name.
    if (X509_VERIFY_PARAM_set1_ip_asc(param, host.c_str()) != 1)
        SSL_set1_host(tls->ssl, host.c_str());
    while (true) {
        const int rc = SSL_connect(tls->ssl);
        if (rc == 1) break;
        const int error = SSL_get_error(tls->ssl, rc);
        const bool wait = error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE;
        // The handshake may need either direction, whatever step it is at, so the wait follows
        // what OpenSSL asked for. The deadline is the one the TCP connection already drew on.
        if (wait && waitFor(fd, error == SSL_ERROR_WANT_READ ? POLLIN : POLLOUT, deadline))
            continue;
        // Asked first, because a rejected certificate also fails the handshake and its own reason
        // tells the sysop more than the general error.
        const long verify = SSL_get_verify_result(tls->ssl);
        if (verify != X509_V_OK)
            why = "TLS: the server's certificate is not trusted: " +
                  std::string(X509_verify_cert_error_string(verify));
        else
            why = wait ? "TLS: the server did not finish the handshake in time"
                       : "TLS: " + sslError();
        return nullptr;
    }
    // Handed over only after a finished handshake, so the destructor sends no closing alert on a
    // half-made one.
    stream->tls_ = std::move(tls);
    return stream;
}

NetStream::Result NetStream::Read(std::string& into) {
    if (fd_ < 0) return Result::Closed;
    char buffer[4096];
    // Becomes Data with the first bytes appended. Closed overrides it, so `into` may hold new
    // bytes even when Closed is returned. One call takes at most 64 * 4096 = 262144 bytes, so a
    // fast sender cannot keep it here.
    Result result = Result::Nothing;
    // Everything there is: TLS may hold decrypted bytes that no longer wake a wait.
    for (int round = 0; round < 64; ++round) {
        if (tls_) {
            const int n = SSL_read(tls_->ssl, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, static_cast<size_t>(n));
                result = Result::Data;
                continue;
            }
            const int error = SSL_get_error(tls_->ssl, n);
            if (error == SSL_ERROR_WANT_READ || error == SSL_ERROR_WANT_WRITE) return result;
            why_ = error == SSL_ERROR_ZERO_RETURN ? "the server closed the connection"
                                                  : "TLS: " + sslError();
            return Result::Closed;
        }
        const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
        if (n > 0) {
            into.append(buffer, static_cast<size_t>(n));
            result = Result::Data;
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return result;
        why_ = n == 0 ? "the server closed the connection"
                      : std::string("the connection failed: ") + std::strerror(errno);
        return Result::Closed;
    }
    return result;
}

bool NetStream::Write(std::string_view bytes) {
    if (fd_ < 0) return false;
    // One deadline for the whole text; partial progress does not renew it.
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs_);
    while (!bytes.empty()) {
        short waitEvents = POLLOUT;
        if (tls_) {
            // After a wait OpenSSL expects the same bytes again; that holds because the view
            // shrinks only once a write has succeeded.
            const int n = SSL_write(tls_->ssl, bytes.data(), static_cast<int>(bytes.size()));
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            const int error = SSL_get_error(tls_->ssl, n);
            // TLS may have to receive a record of its own before it can send, and waiting for room
            // would then miss the moment.
            if (error == SSL_ERROR_WANT_READ)
                waitEvents = POLLIN;
            else if (error != SSL_ERROR_WANT_WRITE) {
                why_ = "TLS: " + sslError();
                return false;
            }
        } else {
            // Without MSG_NOSIGNAL, sending on a connection the server has closed would raise
            // SIGPIPE, which by default ends the process; this way it is an ordinary error.
            const ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
            if (n > 0) {
                bytes.remove_prefix(static_cast<size_t>(n));
                continue;
            }
            if (n < 0 && errno == EINTR) continue;
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                why_ = std::string("the connection failed: ") + std::strerror(errno);
                return false;
            }
        }
        if (!waitFor(fd_, waitEvents, deadline)) {
            why_ = "the server took no data for " + std::to_string(timeoutMs_ / 1000) + " s";
            return false;
        }
    }
    return true;
}

std::string NetStream::Protocol() const {
    return tls_ ? std::string(SSL_get_version(tls_->ssl)) : std::string("plain text");
}

}  // namespace mx
