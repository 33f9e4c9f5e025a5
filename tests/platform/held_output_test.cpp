// Output held by the connection and written in one go: in order, before the node waits, at
// every point where the caller must have seen it (DTR, close, the end of the run), and with
// a write that finds the caller gone reported as carrier loss.
#include <gtest/gtest.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "platform/linux_platform.h"
#include "platform/signals.h"
#include "platform/socket_port.h"
#include "platform/stdio_port.h"
#include "platform/telnet.h"
#include "support/loopback.h"

namespace mx {
namespace {

// Bytes waiting in a pipe, read without taking them.
int pending(int readFd) {
    int n = -1;
    return ::ioctl(readFd, FIONREAD, &n) == 0 ? n : -1;
}

std::string drain(int readFd) {
    std::string got;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(readFd, buffer, sizeof buffer)) > 0)
        got.append(buffer, static_cast<size_t>(n));
    return got;
}

// A stdio port on pipes that records each write it makes.
class CountingPort : public StdioPort {
public:
    CountingPort(int in, int out) : StdioPort(in, out) {}
    std::vector<std::string> writes;

protected:
    long writeSome(const char* bytes, size_t size) override {
        long n = StdioPort::writeSome(bytes, size);
        if (n > 0) writes.emplace_back(bytes, static_cast<size_t>(n));
        return n;
    }
};

struct Pipes {
    int in[2] = {-1, -1}, out[2] = {-1, -1};
    Pipes() {
        if (::pipe(in) != 0 || ::pipe(out) != 0) ADD_FAILURE() << "pipe";
    }
    ~Pipes() {
        for (int fd : {in[0], in[1], out[0], out[1]})
            if (fd >= 0) ::close(fd);
    }
    void closeWriteEnd() {
        ::close(out[1]);
        out[1] = -1;
    }
};

TEST(HeldOutput, GoesOutInOneWriteInOrderAtEachPointTheCallerMustSeeIt) {
    struct Case {
        const char* name;
        std::function<void(CountingPort&)> act;  // after "one " and "two " are held
        std::vector<std::string> writes;
    };
    const std::string big(5000, 'x');
    const Case cases[] = {
        {"flush", [](CountingPort& p) { p.Flush(); }, {"one two "}},
        {"past the limit, at once", [&](CountingPort& p) { p.SendText(big); }, {"one two " + big}},
        {"close", [](CountingPort& p) { p.Close(); }, {"one two "}},
        {"DTR dropped, and nothing after it",
         [](CountingPort& p) {
             p.SetDtr(false);
             p.SendText("after");
             p.Flush();
         },
         {"one two "}},
        {"holding turned off, then each send at once",
         [](CountingPort& p) {
             p.SetHoldOutput(false);
             p.SendText("three");
         },
         {"one two ", "three"}},
        {"a second flush writes nothing more",
         [](CountingPort& p) {
             p.Flush();
             p.Flush();
         },
         {"one two "}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Pipes pipes;
        CountingPort port(pipes.in[0], pipes.out[1]);
        port.SetHoldOutput(true);
        port.SendText("one ");
        port.SendText("two ");
        EXPECT_TRUE(port.writes.empty());
        EXPECT_EQ(0, pending(pipes.out[0]));
        c.act(port);
        EXPECT_EQ(c.writes, port.writes);
        std::string all;
        for (const std::string& w : c.writes) all += w;
        EXPECT_EQ(static_cast<int>(all.size()), pending(pipes.out[0]));
    }
}

TEST(HeldOutput, NothingIsLostWhenThePortGoesAway) {
    Pipes pipes;
    {
        StdioPort port(pipes.in[0], pipes.out[1]);
        port.SetHoldOutput(true);
        for (int i = 0; i < 100; ++i) port.SendText(std::to_string(i) + ",");
    }
    pipes.closeWriteEnd();
    std::string want;
    for (int i = 0; i < 100; ++i) want += std::to_string(i) + ",";
    EXPECT_EQ(want, drain(pipes.out[0]));
}

TEST(HeldOutput, AFlushThatFindsTheCallerGoneIsCarrierLoss) {
    SignalHandlers handlers;  // SIGPIPE ignored, as in the program
    Pipes pipes;
    StdioPort port(pipes.in[0], pipes.out[1]);
    port.SetHoldOutput(true);
    ::close(pipes.out[0]);
    pipes.out[0] = -1;
    port.SendText("nobody reads");
    EXPECT_FALSE(port.CarrierLost());  // nothing was written yet
    port.Flush();
    EXPECT_TRUE(port.CarrierLost());
    port.SendText("dropped");
    EXPECT_EQ(0u, port.HeldBytes());
}

TEST(HeldOutput, TelnetRepliesFollowTheTextHeldBeforeThem) {
    using namespace telnet;
    int pair[2];
    ASSERT_EQ(0, test::TcpPair(pair));
    {
        SocketPort port(pair[0]);
        port.SetHoldOutput(true);
        port.SendText("hello");
        const char doTerminalType[] = {static_cast<char>(kIAC), static_cast<char>(kDO), 24};
        ASSERT_EQ(3, ::send(pair[1], doTerminalType, 3, 0));
        EXPECT_FALSE(port.CharsWaiting());  // the negotiation is no data, but owes a reply
        std::string wire;
        char buffer[256];
        ssize_t n;
        while ((n = ::recv(pair[1], buffer, sizeof buffer, MSG_DONTWAIT)) > 0)
            wire.append(buffer, static_cast<size_t>(n));
        const std::string refusal = {static_cast<char>(kIAC), static_cast<char>(kWONT), 24};
        const size_t text = wire.find("hello");
        ASSERT_NE(std::string::npos, text) << "held text went out with the reply";
        EXPECT_EQ(wire.substr(text), "hello" + refusal);
    }
    ::close(pair[0]);
    ::close(pair[1]);
}

// The platform holds the caller's output on standard output.  Runs `body` in a child whose
// standard input and output are pipes; it gets the far ends (its own copies) and returns its
// exit code.  What the child wrote is handed back.
struct ChildRun {
    int exitCode = -1;
    std::string output;
};

ChildRun onPipes(const std::function<int(int inWrite, int outRead)>& body,
                 bool readerGone = false) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return {};
    if (readerGone) {
        ::close(out[0]);
        out[0] = -1;
    }
    pid_t pid = ::fork();
    if (pid == 0) {
        ::dup2(in[0], 0);
        ::dup2(out[1], 1);
        ::close(in[0]);
        ::close(out[1]);
        ::setenv("MXPORT", "stdio", 1);
        ::_exit(body(in[1], out[0]));
    }
    ::close(in[0]);
    ::close(out[1]);
    // Read only once the child is done (what it writes fits in the pipe): the child looks at
    // what the pipe holds.
    int status = 0;
    ::waitpid(pid, &status, 0);
    ChildRun run;
    if (out[0] >= 0) {
        run.output = drain(out[0]);
        ::close(out[0]);
    }
    ::close(in[1]);
    run.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return run;
}

PortSettings remote() {
    PortSettings s;
    s.port = 1;
    return s;
}

TEST(LinuxPlatformHeldOutput, WrittenBeforeTheWaitAndAtTheEndOfTheRun) {
    ChildRun run = onPipes([](int, int outRead) {
        LinuxPlatform p;
        Port& port = p.openPort(remote());
        port.SendText("one ");
        port.SendText("two ");
        if (pending(outRead) != 0) return 10;  // held
        p.idle(1);
        if (pending(outRead) != 8) return 11;  // out before the wait
        port.SendText("three ");
        p.idle(0);  // a look that does not wait writes it too
        if (pending(outRead) != 14) return 12;
        port.SendText("last");
        return 0;  // the platform goes, and with it what is still held
    });
    EXPECT_EQ(0, run.exitCode);
    EXPECT_EQ("one two three last", run.output);
}

TEST(LinuxPlatformHeldOutput, TheWaitsWriteFindingTheCallerGoneIsCarrierLoss) {
    ChildRun run = onPipes(
        [](int, int) {
            LinuxPlatform p;
            Port& port = p.openPort(remote());
            port.SendText("NO ONE THERE");
            if (port.CarrierLost()) return 10;
            p.idle(1);
            return port.CarrierLost() ? 0 : 11;  // the next port call reports it
        },
        true);
    EXPECT_EQ(0, run.exitCode);
}

TEST(LinuxPlatformHeldOutput, AKeyArrivingAfterAQuietWaitIsRead) {
    ChildRun run = onPipes([](int inWrite, int) {
        LinuxPlatform p;
        Port& port = p.openPort(remote());
        p.idle(1);  // nothing comes: the port was quiet
        if (::write(inWrite, "k", 1) != 1) return 10;
        for (int pass = 0; pass < 2; ++pass) {
            if (port.CharsWaiting()) return port.ReadChar() == 'k' ? 0 : 11;
            p.idle(18);
        }
        return 12;
    });
    EXPECT_EQ(0, run.exitCode);
}

}  // namespace
}  // namespace mx
