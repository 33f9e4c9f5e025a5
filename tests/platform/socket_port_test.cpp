#include "platform/socket_port.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/wait.h>

#include <thread>

#include "ground/errors.h"
#include "platform/signals.h"
#include "port_input.h"
#include "pty_pair.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace telnet;
using test::atLeast;
using test::contains;
using test::PtyPair;
using test::receive;

std::string cmd(uint8_t command, uint8_t option) {
    return {static_cast<char>(kIAC), static_cast<char>(command), static_cast<char>(option)};
}

// A listening socket on loopback and the two ends of one accepted connection.
struct Loopback {
    int listener = -1, peer = -1, server = -1;
    int port = 0;

    Loopback() {
        listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        ::listen(listener, 4);
        socklen_t length = sizeof addr;
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length);
        port = ntohs(addr.sin_port);
    }
    void connectPeer() {
        peer = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        ::connect(peer, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
        acceptOne();
    }
    void acceptOne() { server = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC); }
    ~Loopback() {
        for (int fd : {listener, peer, server})
            if (fd >= 0) ::close(fd);
    }
    void send(std::string_view bytes) const { ::send(peer, bytes.data(), bytes.size(), 0); }
    std::string read(size_t count) const {
        return PtyPair::readFd(peer, atLeast(count), std::chrono::seconds(5));
    }
};

const std::string kOpening = cmd(kWILL, kEcho) + cmd(kWILL, kSuppressGoAhead) +
                             cmd(kWILL, kBinary) + cmd(kDO, kBinary) + cmd(kDO, kSuppressGoAhead) +
                             cmd(kDO, kWindowSize);

}  // namespace

TEST(SocketPort, SpeaksTelnetWithAPeer) {
    Loopback net;
    net.connectPeer();
    SocketPort port(net.server);
    EXPECT_EQ("telnet socket " + std::to_string(net.server), port.Notice());
    EXPECT_EQ(kOpening, net.read(kOpening.size()));

    // The peer agrees to everything and asks for a terminal type the server does not do.
    net.send(cmd(kDO, kEcho) + cmd(kDO, kSuppressGoAhead) + cmd(kDO, kBinary) +
             cmd(kWILL, kBinary) + cmd(kWILL, kSuppressGoAhead) + cmd(kDO, 24) + "hi\xff\xff" +
             "x\r" + std::string(1, '\0') + "y\r\n");
    EXPECT_EQ("hi\xffx\ry\r", receive(port, 7));
    EXPECT_EQ(cmd(kWONT, 24), net.read(3));  // the only answer owed
    EXPECT_TRUE(port.Telnet().BinaryOut());

    port.SendText("\xb3\xff\r\n");
    EXPECT_EQ("\xb3\xff\xff\r\n", net.read(5));
    EXPECT_FALSE(port.CarrierLost());

    // The client's window size gives the caller's rows; an arrow key arrives as one key.
    EXPECT_EQ(0, port.CallerRows());
    net.send(cmd(kWILL, kWindowSize) + std::string("\xff\xfa\x1f\x00\x84\x00\x2b\xff\xf0", 9) +
             "\x1b[A");
    EXPECT_EQ(ExtendedKey(kScanUp), [&] {
        for (int i = 0; i < 5000; ++i) {
            if (std::string key = port.ReadKey(); !key.empty()) return key;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return std::string();
    }());
    EXPECT_EQ(43, port.CallerRows());
}

TEST(SocketPort, LoneCrGetsNulUntilBinaryIsAgreed) {
    Loopback net;
    net.connectPeer();
    SocketPort port(net.server);
    net.read(kOpening.size());
    port.SendText("ab\rcd");
    EXPECT_EQ(std::string("ab\r\0cd", 6), net.read(6));
}

TEST(SocketPort, ClosedOrResetConnectionIsCarrierLoss) {
    SignalHandlers handlers;
    {
        Loopback net;
        net.connectPeer();
        SocketPort port(net.server);
        ::close(net.peer);
        net.peer = -1;
        EXPECT_EQ("", receive(port, 1));
        EXPECT_TRUE(port.CarrierLost());
        EXPECT_EQ(-1, port.PollFd());
    }
    {
        Loopback net;
        net.connectPeer();
        SocketPort port(net.server);
        linger hard{1, 0};  // close with a reset
        ::setsockopt(net.peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
        ::close(net.peer);
        net.peer = -1;
        ASSERT_TRUE(test::waitForEvents(net.server, POLLIN));  // the reset has come
        for (int i = 0; i < 4 && !port.CarrierLost(); ++i) port.SendText(std::string(4096, 'x'));
        EXPECT_TRUE(port.CarrierLost());  // and the process was not killed by SIGPIPE
    }
}

TEST(SocketPort, DroppingDtrShutsTheConnectionDown) {
    Loopback net;
    net.connectPeer();
    SocketPort port(net.server);
    net.read(kOpening.size());
    port.SetDtr(false);
    char b;
    EXPECT_EQ(0, ::recv(net.peer, &b, 1, 0));  // the peer sees the end
    EXPECT_TRUE(port.CarrierLost());
}

TEST(SocketPort, HandleThatIsNoSocket) {
    int p[2];
    ASSERT_EQ(0, pipe(p));
    for (int handle : {p[0], 999, -1}) {
        SCOPED_TRACE(handle);
        try {
            SocketPort port(handle);
            ADD_FAILURE() << "accepted";
        } catch (const RunError& e) {
            EXPECT_EQ(52, e.code);
            EXPECT_NE(std::string::npos, std::string(e.what()).find("not an open socket"));
        }
    }
    ::close(p[0]);
    ::close(p[1]);
}

// Only a connected TCP socket is a caller: a Unix-domain socket would be spoken telnet to, a
// listening or UDP socket would read as a caller who hung up at once.
TEST(SocketPort, ASocketThatIsNoCallersConnectionIsNamed) {
    Loopback lo;
    int pair[2];
    ASSERT_EQ(0, ::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    const int udp = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    const int unconnected = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const std::pair<int, const char*> cases[] = {
        {pair[0], "is a Unix-domain socket"},
        {lo.listener, "is a listening socket"},
        {udp, "is not a TCP socket"},
        {unconnected, "with no caller connected"},
    };
    for (const auto& [handle, why] : cases) {
        SCOPED_TRACE(why);
        try {
            SocketPort port(handle);
            ADD_FAILURE() << "accepted";
        } catch (const RunError& e) {
            EXPECT_EQ(52, e.code);
            EXPECT_NE(std::string::npos, std::string(e.what()).find(why)) << e.what();
        }
    }
    for (int fd : {pair[0], pair[1], udp, unconnected}) ::close(fd);
}

// The system's own telnet client against the port: what a caller with a stock client types
// arrives clean, and what the program sends shows on the client's terminal.
TEST(SocketPort, SystemTelnetClient) {
    const char* client = nullptr;
    for (const char* path :
         {"/usr/bin/telnet", "/bin/telnet", "/usr/bin/telnet.netkit", "/usr/bin/inetutils-telnet"})
        if (::access(path, X_OK) == 0) {
            client = path;
            break;
        }
    MX_REQUIRE_TOOL(client != nullptr, "the telnet client", "telnet");

    Loopback net;
    int master = -1;
    winsize ws{};
    ws.ws_row = 25;
    ws.ws_col = 80;
    pid_t pid = forkpty(&master, nullptr, nullptr, &ws);
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        std::string port = std::to_string(net.port);
        execl(client, "telnet", "127.0.0.1", port.c_str(), static_cast<char*>(nullptr));
        _exit(127);
    }
    net.acceptOne();
    ASSERT_GE(net.server, 0);
    {
        SocketPort port(net.server);
        port.SendText("Welcome, caller\r\n");
        std::string screen =
            PtyPair::readFd(master, contains("Welcome, caller"), std::chrono::seconds(5));
        EXPECT_NE(std::string::npos, screen.find("Welcome, caller")) << screen;

        // The client is in character mode once it has agreed to our echo and suppressed
        // go-aheads (it switches its terminal before it answers).
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!(port.Telnet().EnabledHere(kEcho) && port.Telnet().EnabledHere(kSuppressGoAhead)) &&
               std::chrono::steady_clock::now() < end) {
            port.CharsWaiting();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(port.Telnet().EnabledHere(kEcho));
        ASSERT_TRUE(port.Telnet().EnabledHere(kSuppressGoAhead));
        // The key after Enter comes next: no LF, NUL or IAC left over in between.
        ssize_t w = ::write(master, "abc\rz", 5);
        ASSERT_EQ(5, w);
        EXPECT_EQ("abc\rz", receive(port, 5));

        port.SetDtr(false);
    }
    std::string rest = PtyPair::readFd(master, contains("closed"), std::chrono::seconds(5));
    int status = 0;
    for (int i = 0; i < 500 && ::waitpid(pid, &status, WNOHANG) == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (::waitpid(pid, &status, WNOHANG) == 0) {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, &status, 0);
        ADD_FAILURE() << "the client did not see the connection end: " << rest;
    }
    ::close(master);
}

}  // namespace mx
