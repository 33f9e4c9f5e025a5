// The web view's HTTP server against clients that misbehave: garbage instead of a request,
// a client that connects and says nothing, one that hangs up half way, a flood of
// connections, bodies over the limit.  After each the server still answers a plain request.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <string>
#include <vector>

#include "platform/http_server.h"

namespace mx {
namespace {

int connectTo(int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Sends bytes and reads until the server closes or `ms` pass; with `hangUp` the client says
// it will send no more.
std::string exchange(int port, const std::string& bytes, int ms = 5000, bool hangUp = false) {
    const int fd = connectTo(port);
    if (fd < 0) return "(no connection)";
    size_t sent = 0;
    while (sent < bytes.size()) {
        const ssize_t n = ::send(fd, bytes.data() + sent, bytes.size() - sent, MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += static_cast<size_t>(n);
    }
    if (hangUp) ::shutdown(fd, SHUT_WR);
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buffer[4096];
    while (::poll(&p, 1, ms) > 0) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
    }
    ::close(fd);
    return got;
}

class HttpServerPeers : public ::testing::Test {
protected:
    void SetUp() override {
        HttpServerOptions o;
        o.port = 0;
        o.threads = 4;
        o.maxBody = 1024;
        std::string why;
        server = HttpServer::Start(
            o,
            [this](const HttpRequest& r) {
                ++served;
                HttpResponse out;
                out.status = r.bodyTooLarge ? 413 : 200;
                out.body = r.method + " " + r.path + " " + std::to_string(r.body.size());
                return out;
            },
            why);
        ASSERT_TRUE(server) << why;
    }
    bool stillServes() {
        return exchange(server->Port(), "GET /ok HTTP/1.1\r\nHost: x\r\n\r\n").find("200 OK") !=
               std::string::npos;
    }

    std::unique_ptr<HttpServer> server;
    std::atomic<int> served{0};
};

TEST_F(HttpServerPeers, GarbageAndOversizedRequestsAreRefusedAndTheServerGoesOn) {
    EXPECT_NE(
        std::string::npos,
        exchange(server->Port(), "POST /x HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello")
            .find("POST /x 5"));
    struct Case {
        const char* what;
        std::string bytes;
    };
    const std::vector<Case> cases = {
        {"binary garbage", std::string("\x16\x03\x01\x00\xff\x00\x00garbage\r\n\r\n", 18)},
        {"a request line of nothing", "\r\n\r\n"},
        {"a header block past the limit",
         "GET / HTTP/1.1\r\nX-Long: " + std::string(20000, 'a') + "\r\n\r\n"},
        {"a body past the limit",
         "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'b')},
        {"a chunked body past the limit",
         "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n1000\r\n" +
             std::string(4096, 'c') + "\r\n0\r\n\r\n"},
        {"a length that lies", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n"},
        {"half a request, then gone", "GET /half HTTP/1.1\r\nHo"},
    };
    for (const Case& c : cases) {
        const std::string answer = exchange(server->Port(), c.bytes, 3000, true);
        EXPECT_EQ(std::string::npos, answer.find(" 200 ")) << c.what << ": " << answer;
        EXPECT_TRUE(stillServes()) << "after " << c.what;
    }
}

TEST_F(HttpServerPeers, SilentClientsAndFloodsDoNotStopIt) {
    // Clients that connect and say nothing hold a thread each until the request time-out;
    // the others are answered meanwhile as threads come free.
    std::vector<int> silent;
    for (int i = 0; i < 3; ++i) silent.push_back(connectTo(server->Port()));
    EXPECT_TRUE(stillServes());
    for (int fd : silent) ::close(fd);
    // A flood: many connections opened and dropped at once.
    std::vector<int> flood;
    for (int i = 0; i < 200; ++i) flood.push_back(connectTo(server->Port()));
    for (int fd : flood)
        if (fd >= 0) ::close(fd);
    EXPECT_TRUE(stillServes());
    server->Stop();
}

}  // namespace
}  // namespace mx
