/*
 * Plays the server's side of an IRC connection over loopback TCP, so that a test decides what the
 * link receives and when. Start opens the listener, and Accept wraps each connection in an object
 * that owns its descriptor. Bytes come in through readSome alone, which cuts them into lines; the
 * waiting methods drive it, so nothing is read and no PING is answered while the test is not
 * waiting. Lines stay stored after they are handed out, which lets Count search the whole
 * conversation.
 */
#include "support/fake_irc_server.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include "support/loopback.h"

namespace mx::test {

using namespace std::chrono;

namespace {

// Clamped at 0 because poll takes a negative timeout as no limit. Part milliseconds are cut off,
// so 0.6 ms left gives 0; the read loops raise that to 1 rather than spin.
int msUntil(steady_clock::time_point deadline) {
    const auto left = duration_cast<milliseconds>(deadline - steady_clock::now()).count();
    return left < 0 ? 0 : static_cast<int>(left);
}

// The word after the command of a line the link sent ("NICK ALPHA" -> "ALPHA").
std::string firstParam(const std::string& line) {
    // A line without a space gives an empty string; a leading colon is dropped, so "NICK :ALPHA"
    // gives "ALPHA" too.
    const size_t space = line.find(' ');
    if (space == std::string::npos) return {};
    std::string rest = line.substr(space + 1);
    if (!rest.empty() && rest.front() == ':') rest.erase(0, 1);
    return rest.substr(0, rest.find(' '));
}

bool startsWith(const std::string& line, std::string_view word) {
    return line.compare(0, word.size(), word) == 0;
}

}  // namespace

FakeIrcConnection::FakeIrcConnection(int fd) : fd_(fd) {}

FakeIrcConnection::~FakeIrcConnection() { Drop(); }

// Resetting fd_ keeps a second call, or the destructor, from closing a descriptor number that has
// since been reused. closed_ is left alone, as it tells of the link's end only.
void FakeIrcConnection::Drop() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// True means the caller may try again, even when the wait ran out or a signal broke it; false
// means no more bytes are to be expected.
bool FakeIrcConnection::readSome(int waitMs) {
    if (fd_ < 0 || closed_) return false;
    pollfd p{fd_, POLLIN, 0};
    const int ready = poll(&p, 1, waitMs);
    if (ready < 0) return errno == EINTR;
    if (ready == 0) return true;
    char buffer[65536];
    const ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0) {
        if (errno == EINTR || errno == EAGAIN) return true;
        closed_ = true;
        return false;
    }
    if (n == 0) {
        closed_ = true;
        return false;
    }
    pending_.append(buffer, static_cast<size_t>(n));
    // A read may end inside a line: "NICK AL" stays in pending_ until "PHA\r\n" arrives. One read
    // may also bring several lines.
    size_t end;
    while ((end = pending_.find('\n')) != std::string::npos) {
        std::string line = pending_.substr(0, end);
        pending_.erase(0, end + 1);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        // Echoes all that follows "PING ", so "PING :abc" gets "PONG fake.irc :abc".
        if (AutoPong && startsWith(line, "PING ")) Send("PONG fake.irc " + line.substr(5));
        lines_.push_back(std::move(line));
    }
    return true;
}

std::optional<std::string> FakeIrcConnection::ReadLine(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    // Stored lines go first, so a zero timeout or a closed connection still yields what was read
    // earlier.
    while (returned_ >= lines_.size()) {
        if (steady_clock::now() >= deadline) return std::nullopt;
        if (!readSome(std::max(1, msUntil(deadline))) && returned_ >= lines_.size())
            return std::nullopt;
    }
    return lines_[returned_++];
}

std::optional<std::string> FakeIrcConnection::WaitForLine(std::string_view text,
                                                          milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    while (true) {
        // Each line gets only what is left of the one deadline, so unrelated lines do not restart
        // the wait. They count as returned, and a later ReadLine skips them.
        const auto line = ReadLine(milliseconds(msUntil(deadline)));
        if (!line) return std::nullopt;
        if (line->find(text) != std::string::npos) return line;
    }
}

int FakeIrcConnection::Count(std::string_view text) const {
    int n = 0;
    for (const std::string& line : lines_)
        if (line.find(text) != std::string::npos) ++n;
    return n;
}

void FakeIrcConnection::Send(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    SendRaw(bytes);
}

void FakeIrcConnection::SendRaw(std::string_view bytes) { SendAll(fd_, bytes); }

bool FakeIrcConnection::WaitClosed(milliseconds timeout) {
    const auto deadline = steady_clock::now() + timeout;
    // Lines that arrive meanwhile are stored for a later ReadLine.
    while (!closed_ && steady_clock::now() < deadline)
        if (!readSome(std::max(1, msUntil(deadline)))) break;
    return closed_;
}

bool FakeIrcConnection::Welcome(std::string_view channel, const std::vector<std::string>& others) {
    return Register() && ConfirmJoin(channel, others);
}

bool FakeIrcConnection::Register() {
    const auto deadline = steady_clock::now() + seconds(10);
    bool user = false;
    // NICK and USER may come in either order; both must be in before the welcome, which is
    // addressed to the nick.
    while (nick_.empty() || !user) {
        const auto line = ReadLine(milliseconds(msUntil(deadline)));
        if (!line) return false;
        if (startsWith(*line, "CAP LS")) Send(":fake.irc CAP * LS :");
        if (startsWith(*line, "NICK ")) nick_ = firstParam(*line);
        if (startsWith(*line, "USER ")) user = true;
    }
    Send(":fake.irc 001 " + nick_ + " :Welcome to the fake network");
    Send(":fake.irc 005 " + nick_ + " NICKLEN=30 CHANTYPES=# :are supported by this server");
    Send(":fake.irc 376 " + nick_ + " :End of MOTD");
    while (true) {
        const auto line = ReadLine(milliseconds(msUntil(deadline)));
        if (!line) return false;
        if (startsWith(*line, "JOIN ")) return true;
    }
}

bool FakeIrcConnection::ConfirmJoin(std::string_view channel,
                                    const std::vector<std::string>& others) {
    const std::string ch(channel);
    Send(":" + nick_ + "!link@127.0.0.1 JOIN " + ch);
    std::string names = nick_;
    for (const std::string& other : others) names += " " + other;
    Send(":fake.irc 353 " + nick_ + " = " + ch + " :" + names);
    Send(":fake.irc 366 " + nick_ + " " + ch + " :End of NAMES list");
    return true;
}

FakeIrcServer::~FakeIrcServer() { Close(); }

bool FakeIrcServer::Start() {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listener_ < 0) return false;
    const int one = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t size = sizeof a;
    if (bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
        listen(listener_, 8) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &size) != 0) {
        Close();
        return false;
    }
    // The bind left the port at 0, so getsockname has filled in the kernel's choice, in network
    // byte order.
    port_ = ntohs(a.sin_port);
    return true;
}

std::unique_ptr<FakeIrcConnection> FakeIrcServer::Accept(milliseconds timeout) {
    if (listener_ < 0) return nullptr;
    const auto deadline = steady_clock::now() + timeout;
    while (true) {
        pollfd p{listener_, POLLIN, 0};
        const int ready = poll(&p, 1, msUntil(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return nullptr;
        const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd >= 0) {
            NoDelay(fd);
            return std::make_unique<FakeIrcConnection>(fd);
        }
        if (errno != EINTR && errno != EAGAIN) return nullptr;
    }
}

void FakeIrcServer::Close() {
    if (listener_ >= 0) close(listener_);
    listener_ = -1;
}

}  // namespace mx::test
