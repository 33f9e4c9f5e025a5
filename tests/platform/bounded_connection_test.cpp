// A connection that never holds the node: input is read no faster than the node takes it
// (nothing is thrown away), and output never blocks, whatever the caller does; a caller who
// stops taking output loses the carrier after the output time-out.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "platform/signals.h"
#include "platform/socket_port.h"
#include "platform/stdio_port.h"
#include "port_input.h"
#include "pty_pair.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::PtyPair;

void shrink(int fd) {
    int small = 4096;
    ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &small, sizeof small);
    ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
}

// A connected pair of stream sockets whose buffers are as small as the kernel allows, so
// that a few kilobytes fill them: a Unix-domain pair for standard input and output, a TCP
// connection on loopback (buffers made small before it is made) for a caller's socket.
struct SmallSockets {
    int near = -1, far = -1;
    explicit SmallSockets(bool tcp = false) {
        if (!tcp) {
            int pair[2];
            if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return;
            near = pair[0];
            far = pair[1];
            for (int fd : {near, far}) shrink(fd);
            return;
        }
        const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        shrink(listener);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof addr;
        if (::bind(listener, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
            ::listen(listener, 1) != 0 ||
            ::getsockname(listener, reinterpret_cast<sockaddr*>(&addr), &length) != 0) {
            ::close(listener);
            return;
        }
        far = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        shrink(far);
        if (::connect(far, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0)
            near = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        ::close(listener);
        if (near >= 0) shrink(near);
    }
    ~SmallSockets() {
        for (int fd : {near, far})
            if (fd >= 0) ::close(fd);
    }
};

// A paste far larger than the receive buffer arrives whole and in order: what the node has
// no room for waits in the connection, and a full buffer is no reason to wake.
TEST(BoundedConnection, InputBeyondTheBufferWaitsInTheConnectionInsteadOfBeingLost) {
    SignalHandlers handlers;
    SmallSockets sockets;
    ASSERT_GE(sockets.near, 0);
    StdioPort port(sockets.near, sockets.near);
    std::string paste;
    for (int i = 0; paste.size() < 300 * 1024; ++i) paste += "line " + std::to_string(i) + "\r";
    std::string got;
    size_t sent = 0;
    bool sawFull = false;
    const auto end = std::chrono::steady_clock::now() + 20s;
    while ((got.size() < paste.size()) && std::chrono::steady_clock::now() < end) {
        if (sent < paste.size()) {
            ssize_t n = ::send(sockets.far, paste.data() + sent, paste.size() - sent, MSG_DONTWAIT);
            if (n > 0) sent += static_cast<size_t>(n);
        }
        port.Pull();
        if (port.PollFd() < 0) sawFull = true;  // the buffer was full at least once
        // The node takes a few keys per round, far fewer than arrive.
        for (int i = 0; i < 512 && port.CharsWaiting(); ++i)
            got += static_cast<char>(port.ReadChar());
    }
    EXPECT_TRUE(sawFull);
    ASSERT_EQ(paste.size(), got.size());
    EXPECT_TRUE(got == paste) << "the paste arrived changed";
    EXPECT_FALSE(port.CarrierLost());
}

// A caller who takes nothing: sends return at once, and after the output time-out the carrier
// is lost (the visit then leaves as on any carrier loss).
TEST(BoundedConnection, ACallerWhoStopsReadingNeverBlocksTheNodeAndIsLostAfterTheTimeOut) {
    SignalHandlers handlers;
    struct Case {
        const char* name;
        bool hold;
    };
    for (const Case& c : {Case{"held output", true}, Case{"output written at once", false}}) {
        SCOPED_TRACE(c.name);
        SmallSockets sockets(true);
        ASSERT_GE(sockets.near, 0);
        SocketPort port(sockets.near);
        port.SetHoldOutput(c.hold);
        port.SetOutputTimeout(300ms);
        const auto start = std::chrono::steady_clock::now();
        for (int i = 0; i < 200; ++i) port.SendText(std::string(200, 'x') + "\r\n");
        port.Flush();
        EXPECT_LT(std::chrono::steady_clock::now() - start, 250ms) << "a send waited";
        EXPECT_FALSE(port.CarrierLost());
        EXPECT_GT(port.HeldBytes(), 0u);
        EXPECT_GE(port.OutputPollFd(), 0);  // the idle wait wakes when it can go on
        const int left = port.MsUntilOutputTimeout();
        EXPECT_GT(left, 0);
        EXPECT_LE(left, 301);
        while (!port.CarrierLost() && std::chrono::steady_clock::now() - start < 5s) {
            ::usleep(20000);
            port.Flush();
        }
        EXPECT_TRUE(port.CarrierLost());
        EXPECT_EQ(OutputLoss::TimedOut, port.OutputLost());
        EXPECT_GE(std::chrono::steady_clock::now() - start, 300ms);
        EXPECT_EQ(0u, port.HeldBytes());
        EXPECT_EQ(-1, port.OutputPollFd());
    }
}

// A caller who reads, however slowly, is not lost: the time-out counts from the last output
// taken.  One who falls more than the port keeps behind is.
TEST(BoundedConnection, ASlowReaderStaysAndOneTooFarBehindIsLost) {
    SignalHandlers handlers;
    {
        SmallSockets sockets(true);
        SocketPort port(sockets.near);
        port.SetHoldOutput(true);
        // TCP with buffers this small moves on in steps of its own (window probes of a
        // fifth of a second and more): the time-out is well above them, the reads well below.
        port.SetOutputTimeout(1500ms);
        std::string all, got;
        for (int i = 0; i < 40; ++i) all += std::string(500, static_cast<char>('a' + i % 26));
        port.SendText(all);
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (got.size() < all.size() && std::chrono::steady_clock::now() < end) {
            ::usleep(100000);  // a read every 0.1 s, less than the time-out
            char buffer[2048];
            ssize_t n = ::recv(sockets.far, buffer, sizeof buffer, MSG_DONTWAIT);
            if (n > 0) got.append(buffer, static_cast<size_t>(n));
            port.Flush();
            ASSERT_FALSE(port.CarrierLost()) << got.size() << " of " << all.size();
        }
        EXPECT_TRUE(got.ends_with(all));  // after the telnet opening
    }
    {
        SmallSockets sockets(true);
        SocketPort port(sockets.near);
        port.SetHoldOutput(true);
        port.SetOutputTimeout(60s);
        port.SendText(std::string(8192, 'y'));
        port.Flush();
        for (int i = 0; i < 300 && !port.CarrierLost(); ++i) port.SendText(std::string(4096, 'z'));
        EXPECT_TRUE(port.CarrierLost());
        EXPECT_EQ(OutputLoss::TooFarBehind, port.OutputLost());
    }
}

// The board's blocking terminal stays blocking (a killed door cannot leave it changed), yet
// a caller's terminal that takes nothing never holds a send.
TEST(BoundedConnection, TheBoardsTerminalKeepsItsModeAndASendNeverWaitsOnIt) {
    constexpr size_t kBig = 512 * 1024;
    PtyPair pty;
    const int before = ::fcntl(pty.slave, F_GETFL);
    ASSERT_EQ(0, before & O_NONBLOCK);
    {
        StdioPort port(pty.slave, pty.slave);
        port.SetOutputTimeout(60s);
        const auto start = std::chrono::steady_clock::now();
        port.SendText(std::string(kBig, 'x'));  // far more than a terminal buffers
        port.SendText("last");
        EXPECT_LT(std::chrono::steady_clock::now() - start, 1s);
        EXPECT_FALSE(port.CarrierLost());
        EXPECT_GT(port.HeldBytes(), 0u);
        EXPECT_EQ(before, ::fcntl(pty.slave, F_GETFL));
        // The caller reads again: what waited goes out in order.
        std::string got;
        const auto end = std::chrono::steady_clock::now() + 10s;
        while (got.find("last") == std::string::npos && std::chrono::steady_clock::now() < end) {
            port.Flush();
            got += pty.readUntil([](const std::string& read) { return !read.empty(); }, 10ms);
        }
        EXPECT_EQ(kBig + 4, got.size());
    }
    EXPECT_EQ(before, ::fcntl(pty.slave, F_GETFL));
}

}  // namespace
}  // namespace mx
