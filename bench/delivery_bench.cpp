// Delivery latency: from Enter on caller A's terminal to the complete line on caller B's
// terminal, two real nodes on pseudo-terminals with their shared files on /dev/shm.  Beside
// it, in the same rounds: a ping over a Unix-domain socket to a second process (the floor of
// any exchange between two processes) and ngircd relaying a channel message from one raw
// client to another on loopback.
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <stdexcept>

#include "benchmarks.h"
#include "chat_installation.h"
#include "irc_server.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

double microseconds(SteadyClock::duration d) { return duration<double, std::micro>(d).count(); }

std::string probeText(int round) {
    char text[32];
    std::snprintf(text, sizeof text, "latency probe %06d", round);
    return text;
}

// An echo process at the other end of a socket pair.
class SocketPeer {
public:
    SocketPeer() {
        int fds[2];
        if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0)
            throw std::runtime_error("socketpair failed");
        pid_ = fork();
        if (pid_ == 0) {
            close(fds[0]);
            char buffer[256];
            ssize_t n;
            while ((n = read(fds[1], buffer, sizeof buffer)) > 0)
                if (write(fds[1], buffer, static_cast<size_t>(n)) != n) break;
            _exit(0);
        }
        close(fds[1]);
        fd_ = fds[0];
    }
    ~SocketPeer() {
        close(fd_);
        int status;
        waitpid(pid_, &status, 0);
    }
    // The round trip of one line; negative when the peer is gone.
    double Ping(const std::string& line) {
        const auto start = SteadyClock::now();
        if (write(fd_, line.data(), line.size()) != static_cast<ssize_t>(line.size())) return -1;
        size_t got = 0;
        char buffer[256];
        while (got < line.size()) {
            ssize_t n = read(fd_, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) return -1;
            got += static_cast<size_t>(n);
        }
        return microseconds(SteadyClock::now() - start);
    }

private:
    int fd_ = -1;
    pid_t pid_ = -1;
};

}  // namespace

void DeliveryBench(Report& report, const Options& options) {
    const std::string figure = "delivery: Enter on A to the line on B (2 nodes, pty, /dev/shm)";
    Progress("delivery: starting two nodes");
    ChatInstallation inst(2);
    auto a = inst.Start(1);
    if (!a->WaitForOutput(ChatInstallation::kPromptBytes, 0, seconds(10))) {
        report.Failure("node 1 did not reach the chat prompt:\n" + a->Screen().Text());
        return;
    }
    auto b = inst.Start(2);
    if (!b->WaitForOutput(ChatInstallation::kPromptBytes, 0, seconds(10))) {
        report.Failure("node 2 did not reach the chat prompt:\n" + b->Screen().Text());
        return;
    }
    a->Settle(milliseconds(200), seconds(2));
    b->Settle(milliseconds(200), seconds(2));

    SocketPeer peer;
    // A caller's terminal alone: what a line costs to go in through one pseudo-terminal and
    // out through another, with a raw-mode cat between them.
    test::PtyNode::Options echoOptions;
    echoOptions.program = "/bin/sh";
    echoOptions.args = {"-c", "stty raw -echo && echo pty-ready && exec cat"};
    CallerTerminal echo(std::move(echoOptions));
    const bool echoReady = echo.WaitForOutput("pty-ready", 0, seconds(5)).has_value();
    if (!echoReady) report.Note("no pty round-trip baseline: the raw-mode cat did not start");
    IrcServer irc;
    std::unique_ptr<IrcClient> ircA, ircB;
    if (irc.Start()) {
        ircA = std::make_unique<IrcClient>();
        ircB = std::make_unique<IrcClient>();
        if (!ircA->Join(irc.Port(), "alice", "#bench") ||
            !ircB->Join(irc.Port(), "bob", "#bench")) {
            report.Note("ngircd on port " + std::to_string(irc.Port()) +
                        ": the clients could not join #bench; its row is left out");
            ircA.reset();
            ircB.reset();
        }
        if (ircA) {
            ircA->Drain();
            ircB->Drain();
        }
    } else {
        report.Note("no ngircd baseline: " + irc.Why());
    }

    std::vector<double> ours, floor, ptyFloor, server;
    int lost = 0, ircLost = 0;
    const int rounds = options.deliveryRounds;
    // Where the time goes: CPU, run-queue waits and wake-ups of each process per round.
    const std::vector<std::pair<std::string, pid_t>> watched = {
        {"node A", a->Pid()}, {"node B", b->Pid()}, {"ngircd", ircA ? irc.Pid() : -1}};
    std::vector<CpuTime> before;
    for (const auto& w : watched) before.push_back(ReadCpu(w.second).value_or(CpuTime{}));
    for (int round = 1; round <= rounds; ++round) {
        if (round % 100 == 0) Progress("delivery: round " + std::to_string(round));
        const std::string text = probeText(round);

        // Murmurix: the line is typed and echoed first; only Enter is timed.
        size_t from = a->Output().size();
        a->Type(text);
        if (!a->WaitForOutput(text, from, seconds(2))) {
            report.Failure("node 1 did not echo the typed line:\n" + a->Screen().Text());
            return;
        }
        a->Settle(milliseconds(2), milliseconds(100));
        b->Drain();
        from = b->Output().size();
        const auto enter = SteadyClock::now();
        a->Type("\r");
        auto shown = b->WaitForOutput(text + "\r\n", from, seconds(2));
        if (shown)
            ours.push_back(microseconds(*shown - enter));
        else
            ++lost;
        a->Settle(milliseconds(2), milliseconds(100));
        b->Settle(milliseconds(2), milliseconds(100));

        const double ping = peer.Ping(text + "\r\n");
        if (ping >= 0) floor.push_back(ping);

        if (echoReady) {
            echo.Drain();
            const size_t at = echo.Output().size();
            const auto typed = SteadyClock::now();
            echo.Type(text + "\r\n");
            if (auto back = echo.WaitForOutput(text + "\r\n", at, seconds(2)))
                ptyFloor.push_back(microseconds(*back - typed));
        }

        if (ircA) {
            ircB->Drain();
            const size_t at = ircB->Received().size();
            const auto sent = SteadyClock::now();
            ircA->Send("PRIVMSG #bench :" + text);
            auto got = ircB->WaitFor(text + "\r\n", at, seconds(2));
            if (got)
                server.push_back(microseconds(*got - sent));
            else
                ++ircLost;
            ircA->Drain();
        }
    }

    std::string perRound = "delivery, per round: ";
    for (size_t i = 0; i < watched.size(); ++i) {
        if (watched[i].second <= 0) continue;
        const CpuTime after = ReadCpu(watched[i].second).value_or(before[i]);
        char text[160];
        std::snprintf(text, sizeof text,
                      "%s%s %.1f us CPU, %.1f us waiting for a CPU, %.1f wake-ups", i ? "; " : "",
                      watched[i].first.c_str(),
                      (after.schedSeconds - before[i].schedSeconds) * 1e6 / rounds,
                      (after.waitSeconds - before[i].waitSeconds) * 1e6 / rounds,
                      (after.slices - before[i].slices) / rounds);
        perRound += text;
    }
    report.Note(perRound + " (each round: a line typed, Enter, the line shown on B)");

    // What caller B saw, on the terminal emulator: every line once, as "Node1> text".
    const int shownLines = b->Screen().CountLines(ChatInstallation::Handle(1) + "> latency probe");
    if (lost || shownLines != rounds)
        report.Failure("node 2 showed " + std::to_string(shownLines) + " of " +
                       std::to_string(rounds) + " lines (" + std::to_string(lost) +
                       " not within 2 s)");
    if (ircLost)
        report.Note("ngircd: " + std::to_string(ircLost) + " messages not relayed within 2 s");

    const Summary mine = Summarize(ours);
    report.Add({figure, "us", mine, "Unix socket ping to a 2nd process", Summarize(floor), "",
                Verdict::None});
    if (!ptyFloor.empty())
        report.Add({"", "", mine, "pty in, raw-mode cat, pty out", Summarize(ptyFloor), "",
                    Verdict::None});
    if (!server.empty()) {
        const Summary ircSummary = Summarize(server);
        report.Add({"", "", mine, "ngircd channel relay, 2 raw clients", ircSummary, "<= ngircd",
                    AtMost(mine, ircSummary)});
    }
    a->Quit(seconds(5));
    b->Quit(seconds(5));
}

}  // namespace mx::bench
