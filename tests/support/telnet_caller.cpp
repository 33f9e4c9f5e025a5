/*
 * Plays the caller's end of a loopback telnet connection. Pump reads the socket, lets the telnet
 * decoder separate commands from data, sends the answers the decoder owes, and feeds the data to
 * the emulated screen, whose own replies go back as well. The waiting methods repeat Pump, and
 * closed_, set only there, ends them early.
 */
#include "support/telnet_caller.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/loopback.h"

namespace mx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int remainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

TelnetCaller::TelnetCaller() {
    const TcpConnection c = LoopbackConnection();
    client_ = c.client;
    server_ = c.server;
}

TelnetCaller::~TelnetCaller() {
    CloseServerSide();
    if (client_ >= 0) close(client_);
}

void TelnetCaller::CloseServerSide() {
    if (server_ >= 0) close(server_);
    // The -1 makes a second call, such as the destructor's, harmless. The client sees end of file
    // only when every copy of this end is closed, so a copy kept here would hide the program's
    // close.
    server_ = -1;
}

void TelnetCaller::Send(std::string_view bytes) { SendAll(client_, bytes); }

size_t TelnetCaller::SendSome(std::string_view bytes) {
    if (client_ < 0 || bytes.empty()) return 0;
    // MSG_DONTWAIT takes what fits in the send buffer, perhaps only part of the bytes. A full
    // buffer and an error both give 0.
    ssize_t n = send(client_, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    return n > 0 ? static_cast<size_t>(n) : 0;
}

void TelnetCaller::ShrinkBuffers() {
    // Not smaller on the client: a receive buffer that cannot hold one loopback segment drops
    // the segments that carry the acknowledgements of what the client types.
    int receive = 64 * 1024, send = 4096;
    setsockopt(client_, SOL_SOCKET, SO_RCVBUF, &receive, sizeof receive);
    if (server_ >= 0) setsockopt(server_, SOL_SOCKET, SO_SNDBUF, &send, sizeof send);
}

void TelnetCaller::Pump(std::chrono::milliseconds wait) {
    auto deadline = Clock::now() + wait;
    while (client_ >= 0 && !closed_) {
        pollfd p{client_, POLLIN, 0};
        int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        uint8_t buffer[4096];
        ssize_t n = recv(client_, buffer, sizeof buffer, 0);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            // End of file and a read error such as a reset both count as closed, and later calls
            // to Pump return at once.
            closed_ = true;
            return;
        }
        std::string data;
        // The decoder keeps its state between calls, so a command split over two reads is still
        // recognised.
        for (ssize_t i = 0; i < n; ++i)
            if (auto b = telnet_.Feed(buffer[i])) data += static_cast<char>(*b);
        const std::string answers = telnet_.TakeReplies();
        if (!answers.empty()) Send(answers);
        data_ += data;
        screen_.Feed(data);
        // The terminal's answers (cursor reports) go back as data.
        std::string replies = screen_.TakeReplies();
        if (!replies.empty()) Send(replies);
    }
}

bool TelnetCaller::WaitFor(const std::function<bool(const VtermScreen&)>& condition,
                           std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        if (condition(screen_)) return true;
        // The condition is tested once more here, because the last Pump may have brought both the
        // final data and the close.
        if (Clock::now() >= deadline || closed_) return condition(screen_);
        Pump(std::chrono::milliseconds(std::min(20, std::max(1, remainingMs(deadline)))));
    }
}

bool TelnetCaller::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
    std::string wanted(text);
    return WaitFor([&](const VtermScreen& s) { return s.Contains(wanted); }, timeout);
}

bool TelnetCaller::WaitClosed(std::chrono::milliseconds timeout) {
    // The close is noticed only after the data ahead of it has been read, so waiting for it also
    // fills the screen.
    auto deadline = Clock::now() + timeout;
    while (!closed_ && Clock::now() < deadline) Pump(std::chrono::milliseconds(20));
    return closed_;
}

}  // namespace mx::test
