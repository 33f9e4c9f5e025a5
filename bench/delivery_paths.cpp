/*
 * Builds the message paths that the delivery benchmark times and sends one line at a time down
 * each. A constructor starts its processes, connects them and waits where they need time to be
 * ready, and throws if that fails. Deliver() then marks how much the receiver has already seen,
 * starts the clock, sends, and returns microseconds, or nothing for a lost line. Pids() names the
 * processes whose CPU is charged to the path, and it must keep the same order between calls
 * because the caller pairs readings by index.
 */
#include "delivery_paths.h"

#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <stdexcept>

#include "irc_server.h"
#include "loopback.h"
#include "proc_stats.h"
#include "relay.h"
#include "stats.h"

namespace mx::bench {

using namespace std::chrono;

namespace {

// The benchmark's reports say "within 2 s" in fixed text, so a change here must be made there too.
constexpr milliseconds kLost(2000);

// Keeps a time-out apart from a time: an empty `seen` stays empty, so the line is counted as lost
// and adds no sample. `seen` is the moment the wait reports for the match, not the moment this
// function runs.
std::optional<double> since(SteadyClock::time_point start,
                            std::optional<SteadyClock::time_point> seen) {
    if (!seen) return std::nullopt;
    return Microseconds(*seen - start);
}

// Two Murmurix nodes in the chat; the line is typed and echoed first, only Enter is timed.
class MurmurixPair : public DeliveryPath {
public:
    MurmurixPair(const std::string& name, const std::string& build, Transport transport)
        : DeliveryPath(name), inst_(2, build) {
        a_ = start(1, transport);
        b_ = start(2, transport);
        // Node 1 settled inside start() before node 2 was launched, so both settle again here;
        // anything node 2's arrival puts on node 1's terminal should be over before the first line
        // is timed.
        SettleAll({a_.get(), b_.get()}, milliseconds(200), seconds(2));
    }
    ~MurmurixPair() override {
        // Runs while the terminals and the installation still exist. Members are then destroyed in
        // reverse order, terminals first and inst_ last, so the nodes' directory is removed only
        // after them.
        QuitAll(std::vector<CallerTerminal*>{a_.get(), b_.get()}, seconds(5));
    }

    std::optional<double> Deliver(const std::string& text) override {
        // Taken before typing, so the search for the echo starts at output this line can have
        // caused.
        size_t from = a_->Output().size();
        a_->Type(text);
        if (!a_->WaitForOutput(text, from, kLost))
            throw std::runtime_error(Name() + ": node 1 did not echo the typed line:\n" +
                                     a_->Screen().Text());
        // The echo's last bytes and the work behind them end before the clock starts; otherwise
        // they would be counted in the delivery time.
        a_->Settle(milliseconds(2), milliseconds(100));
        b_->Drain();
        // Drain first, then measure: output already waiting on B would otherwise lie beyond `from`
        // and be searched as if it were new.
        from = b_->Output().size();
        // Read before the clock starts, so that the cost of reading the CPU accounts is not part
        // of the latency.
        const double cpu = CpuSeconds(Pids());
        const auto enter = SteadyClock::now();
        a_->Type("\r");
        // The line end is part of the match, so the time is that of the whole line on B, not of
        // its first characters.
        auto shown = since(enter, b_->WaitForOutput(text + "\r\n", from, kLost));
        SettleAll({a_.get(), b_.get()}, milliseconds(2), milliseconds(100));
        // Read after both nodes settle, to include work they do once the line is already visible.
        // A lost line's CPU is added as well, while the report divides by delivered lines only.
        sendCpu_ += CpuSeconds(Pids()) - cpu;
        return shown;
    }
    std::vector<pid_t> Pids() const override { return {a_->Pid(), b_->Pid()}; }
    double SendCpuSeconds() const override { return sendCpu_; }
    // What caller B saw, on the terminal emulator: every line once, as "Node1> text".
    std::string Check(int delivered) const override {
        // The prefix must match the benchmark's probe text. A line that arrives after the time-out
        // is shown but not delivered: with 1000 rounds and one such line, 1000 is compared with
        // 999 and the mismatch is reported.
        const int shown = b_->Screen().CountLines(ChatInstallation::Handle(1) + "> latency probe");
        if (shown == delivered) return "";
        return Name() + ": node 2 showed " + std::to_string(shown) + " lines of " +
               std::to_string(delivered) + " delivered";
    }

private:
    std::unique_ptr<CallerTerminal> start(int node, Transport transport) {
        auto t = inst_.Start(node, transport);
        if (!t->ReachPrompt(ChatInstallation::kPromptBytes, seconds(10)))
            throw std::runtime_error(Name() + ": node " + std::to_string(node) +
                                     " did not reach the chat prompt:\n" + t->Screen().Text());
        t->Settle(milliseconds(200), seconds(2));
        return t;
    }

    ChatInstallation inst_;
    std::unique_ptr<CallerTerminal> a_, b_;
    double sendCpu_ = 0;
};

// Two raw TCP clients with one or two relay processes between them.
class TcpRelay : public DeliveryPath {
public:
    TcpRelay(const std::string& name, int processes) : DeliveryPath(name) {
        const TcpConnection a = LoopbackConnection(), b = LoopbackConnection();
        a_ = std::make_unique<SocketClient>(a.client);
        b_ = std::make_unique<SocketClient>(b.client);
        // One relay joins both connections directly. With two, a line goes from a.server to
        // pair[0], across the socket pair to pair[1], and out on b.server. A socket carries both
        // directions, so the same descriptor fills both fields of a RelayEnd.
        if (processes == 1) {
            relays_.push_back(std::make_unique<RelayProcess>(RelayEnd{a.server, a.server},
                                                             RelayEnd{b.server, b.server}));
        } else {
            int pair[2];
            if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
                throw std::runtime_error("socketpair failed");
            relays_.push_back(std::make_unique<RelayProcess>(RelayEnd{a.server, a.server},
                                                             RelayEnd{pair[0], pair[0]}));
            relays_.push_back(std::make_unique<RelayProcess>(RelayEnd{pair[1], pair[1]},
                                                             RelayEnd{b.server, b.server}));
            // The relays work on their own copies. Copies kept here would hold the connections
            // open after a relay had died, and the other side would not see them end.
            close(pair[0]);
            close(pair[1]);
        }
        close(a.server);
        close(b.server);
    }

    std::optional<double> Deliver(const std::string& text) override {
        b_->Drain();
        const size_t from = b_->Received().size();
        // The clock starts before the send, so the client's own write is part of the figure.
        const auto sent = SteadyClock::now();
        a_->Send(text + "\r\n");
        return since(sent, b_->WaitFor(text + "\r\n", from, kLost));
    }
    // In the order a line passes them; the report letters them A, B from this order.
    std::vector<pid_t> Pids() const override {
        std::vector<pid_t> out;
        for (const auto& r : relays_) out.push_back(r->Pid());
        return out;
    }

private:
    std::unique_ptr<SocketClient> a_, b_;
    std::vector<std::unique_ptr<RelayProcess>> relays_;
};

// Two relay processes joined by a Unix socket, each on its caller's pseudo-terminal.
class PtyRelay : public DeliveryPath {
public:
    explicit PtyRelay(const std::string& name) : DeliveryPath(name) {
        int pair[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0)
            throw std::runtime_error("socketpair failed");
        a_ = start(pair[0]);
        b_ = start(pair[1]);
        close(pair[0]);
        close(pair[1]);
        // Both relays are launched before either is waited for, so they start side by side. A line
        // typed before a relay is ready could spoil the first sample.
        for (CallerTerminal* t : {a_.get(), b_.get()})
            if (!t->WaitForOutput("relay-ready", 0, seconds(5)))
                throw std::runtime_error(Name() + ": the relay did not start on its terminal");
    }

    std::optional<double> Deliver(const std::string& text) override {
        b_->Drain();
        const size_t from = b_->Output().size();
        const auto typed = SteadyClock::now();
        // Text and line end are typed together, so the whole line's input is timed here, unlike
        // MurmurixPair, where only Enter is.
        a_->Type(text + "\r\n");
        return since(typed, b_->WaitForOutput(text + "\r\n", from, kLost));
    }
    std::vector<pid_t> Pids() const override { return {a_->Pid(), b_->Pid()}; }

private:
    static std::unique_ptr<CallerTerminal> start(int socket) {
        test::PtyNode::Options o;
        // The relay is this same program run again in another mode. The "3" in its arguments and
        // the key in inheritFds name the same descriptor and must change together.
        o.program = SelfPath();
        o.args = {kRelayOnTerminal, "3"};
        o.inheritFds[3] = socket;
        return std::make_unique<CallerTerminal>(std::move(o));
    }

    std::unique_ptr<CallerTerminal> a_, b_;
};

// An echo process at the other end of a socket pair; a line there and back.
class UnixPing : public DeliveryPath {
public:
    explicit UnixPing(const std::string& name) : DeliveryPath(name) {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        // Both ends are the same socket, so what the process reads goes back to its sender.
        echo_ = std::make_unique<RelayProcess>(RelayEnd{fds[1], fds[1]}, RelayEnd{fds[1], fds[1]});
        // With this copy closed, the death of the echo process ends the read in Deliver() instead
        // of leaving it waiting.
        close(fds[1]);
        fd_ = fds[0];
    }
    ~UnixPing() override {
        close(fd_);
        echo_.reset();
    }

    std::optional<double> Deliver(const std::string& text) override {
        const std::string line = text + "\r\n";
        const auto start = SteadyClock::now();
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size()))
            return std::nullopt;
        size_t got = 0;
        char buffer[256];
        // A stream may return the line in pieces, so bytes are counted: "latency probe 000007"
        // with its line end is 22 bytes, perhaps read as 10 and then 12. The content is not
        // compared.
        while (got < line.size()) {
            const ssize_t n = read(fd_, buffer, sizeof buffer);
            // A signal only interrupts the read, so it is tried again; end of file or another
            // error makes the line lost.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return std::nullopt;
            got += static_cast<size_t>(n);
        }
        return Microseconds(SteadyClock::now() - start);
    }
    std::vector<pid_t> Pids() const override { return {echo_->Pid()}; }

private:
    std::unique_ptr<RelayProcess> echo_;
    int fd_ = -1;
};

// ngircd relaying a channel message from one raw client to another.
class IrcPair : public DeliveryPath {
public:
    explicit IrcPair(const std::string& name) : DeliveryPath(name) {
        // The exception's text becomes the reason shown in the report, where this path is listed
        // as not measured while the others still run.
        if (!server_.Start()) throw std::runtime_error(server_.Why());
        if (!a_.Join(server_.Port(), "alice", "#bench") ||
            !b_.Join(server_.Port(), "bob", "#bench"))
            throw std::runtime_error("ngircd on port " + std::to_string(server_.Port()) +
                                     ": the clients could not join #bench");
        // Clears what joining produced, so the first round starts with nothing pending.
        a_.Drain();
        b_.Drain();
    }

    std::optional<double> Deliver(const std::string& text) override {
        b_.Drain();
        const size_t at = b_.Received().size();
        const auto sent = SteadyClock::now();
        a_.SendLine("PRIVMSG #bench :" + text);
        // Matches only the end of the relayed line, so the sender and channel that the server puts
        // in front of the text do not matter.
        auto got = since(sent, b_.WaitFor(text + "\r\n", at, kLost));
        a_.Drain();
        return got;
    }
    // Only the server: both clients live in the benchmark's own process, and their CPU is not
    // charged to ngircd.
    std::vector<pid_t> Pids() const override { return {server_.Pid()}; }

private:
    IrcServer server_;
    IrcClient a_, b_;
};

}  // namespace

// This order is the order of set-up. A new name also needs a label in the benchmark, whose lookup
// throws without one, and a branch in MakeDeliveryPath.
const std::vector<std::string>& DeliveryPathNames() {
    static const std::vector<std::string> names = {
        path::kDeliveryTcp, path::kDeliveryPty, path::kRelayOne, path::kRelayTwo,
        path::kRelayTwoPty, path::kUnixPing,    path::kNgircd};
    return names;
}

// `build` matters only to the two Murmurix paths; the others ignore it. An unknown name throws, as
// does a path that cannot be set up, so a null pointer is never returned.
std::unique_ptr<DeliveryPath> MakeDeliveryPath(const std::string& name, const std::string& build) {
    if (name == path::kDeliveryTcp)
        return std::make_unique<MurmurixPair>(name, build, Transport::Telnet);
    if (name == path::kDeliveryPty)
        return std::make_unique<MurmurixPair>(name, build, Transport::Pty);
    if (name == path::kRelayOne) return std::make_unique<TcpRelay>(name, 1);
    if (name == path::kRelayTwo) return std::make_unique<TcpRelay>(name, 2);
    if (name == path::kRelayTwoPty) return std::make_unique<PtyRelay>(name);
    if (name == path::kUnixPing) return std::make_unique<UnixPing>(name);
    if (name == path::kNgircd) return std::make_unique<IrcPair>(name);
    throw std::runtime_error("no delivery path called " + name);
}

}  // namespace mx::bench
