// The link logs in by SASL PLAIN to a small scripted server that requires it (a network's
// services cannot run here): the capability negotiation, the login with the password file's
// password, and the end of the link where the login is refused.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "e2e/screen_checks.h"
#include "link/sasl.h"
#include "support/board_installation.h"
#include "support/loopback.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::PtyNode;
using test::Shows;

// Answers the negotiation as a network with services does, lets the link
// register only once it is logged in, and keeps every line it got.
class SaslServer {
public:
    explicit SaslServer(std::string account, std::string password)
        : expected_(Base64(account + '\0' + account + '\0' + password)) {
        listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            listen(listener_, 1) != 0 ||
            getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        port_ = ntohs(address.sin_port);
        thread_ = std::thread([this] { serve(); });
    }
    ~SaslServer() {
        stop_ = true;
        shutdown(listener_, SHUT_RDWR);
        if (fd_ >= 0) shutdown(fd_, SHUT_RDWR);
        if (thread_.joinable()) thread_.join();
        close(listener_);
        if (fd_ >= 0) close(fd_);
    }
    int Port() const { return port_; }
    std::string Received() {
        std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    void send(const std::string& line) { test::SendAll(fd_, line + "\r\n"); }
    // Connection after connection, as a server takes a link's attempts to come back.
    void serve() {
        while (!stop_) {
            fd_ = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
            if (fd_ < 0) return;
            session();
            if (stop_) return;
            close(fd_);
            fd_ = -1;
        }
    }
    void session() {
        std::string pending;
        bool loggedIn = false;
        char buffer[512];
        while (!stop_) {
            const ssize_t got = read(fd_, buffer, sizeof buffer);
            if (got <= 0) return;
            pending.append(buffer, static_cast<size_t>(got));
            for (size_t end; (end = pending.find("\r\n")) != std::string::npos;) {
                const std::string line = pending.substr(0, end);
                pending.erase(0, end + 2);
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    received_ += line + "\n";
                }
                if (line == "CAP LS 302") {
                    send(":fake CAP * LS * :multi-prefix");
                    send(":fake CAP * LS :sasl=PLAIN,EXTERNAL");
                } else if (line == "CAP REQ sasl" || line == "CAP REQ :sasl") {
                    send(":fake CAP * ACK :sasl");
                } else if (line == "AUTHENTICATE PLAIN") {
                    send("AUTHENTICATE +");
                } else if (line.rfind("AUTHENTICATE ", 0) == 0) {
                    loggedIn = line.substr(13) == expected_;
                    if (loggedIn) {
                        send(":fake 900 ALPHA ALPHA!m@h alpha :You are now logged in as alpha");
                        send(":fake 903 ALPHA :SASL authentication successful");
                    } else {
                        send(":fake 904 ALPHA :SASL authentication failed");
                    }
                } else if (line == "CAP END") {
                    send(loggedIn ? ":fake 001 ALPHA :Welcome"
                                  : "ERROR :Closing link: this network requires a login");
                } else if (line == "JOIN #mx") {
                    send(":ALPHA!m@h JOIN :#mx");
                }
            }
        }
    }

    std::string expected_;
    int listener_ = -1, port_ = 0;
    std::atomic<int> fd_{-1};  // the connection served now
    std::atomic<bool> stop_{false};
    std::mutex mutex_;
    std::string received_;
    std::thread thread_;
};

struct SaslLink : ::testing::Test {
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(install.Ready()) << install.Problem();
        install.Dir().write("irc.pw", "s3cret\n");
        chmod(install.Dir().file("irc.pw").c_str(), 0600);
    }
    std::unique_ptr<PtyNode> start(int port) {
        PtyNode::Options o = install.LinkOptions(
            port, "#mx", "ALPHA",
            {"--password-file", install.Dir().file("irc.pw"), "--sasl-account", "alpha"});
        o.cols = 200;  // a log line is one screen line
        return std::make_unique<PtyNode>(o);
    }
    BoardInstallation install{{.maxMsg = 200, .simpleTimeOut = 60}};
};

TEST_F(SaslLink, LogsInWithThePasswordFileAndJoins) {
    SaslServer server("alpha", "s3cret");
    ASSERT_NE(0, server.Port());
    std::unique_ptr<PtyNode> link = start(server.Port());
    ASSERT_TRUE(Shows(*link, "in #mx as ALPHA", 10s)) << server.Received();
    const std::string got = server.Received();
    EXPECT_EQ(0u, got.find("CAP LS 302\n")) << got;
    EXPECT_EQ(std::string::npos, got.find("PASS")) << got;
    EXPECT_NE(std::string::npos, got.find("CAP END\n")) << got;
}

TEST_F(SaslLink, ARefusedLoginIsNamedAndThePasswordNeverShows) {
    SaslServer server("alpha", "another password");
    ASSERT_NE(0, server.Port());
    std::unique_ptr<PtyNode> link = start(server.Port());
    EXPECT_TRUE(Shows(*link, "the SASL login as alpha failed: SASL authentication failed", 10s));
    EXPECT_EQ(std::string::npos, link->Output().find("s3cret"));
    // Asking again cannot cure it: after a few tries the link ends, so a service manager sees.
    EXPECT_NE(0, test::ExitCode(*link, 20s));
}

}  // namespace
}  // namespace mx
