// CPU used by idle nodes: nodes in the chat that nobody types into, sampled once a second from
// /proc (schedstat's nanoseconds; stat's utime+stime has only clock-tick resolution and is
// noted beside).  The baseline is ngircd with as many idle clients, sampled in the same
// seconds.
#include <unistd.h>

#include <cstdio>
#include <thread>

#include "benchmarks.h"
#include "chat_installation.h"
#include "irc_server.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

// The vectors get one entry for each sampled second. theirs stays empty without a server, which
// the report uses as the sign that there is no baseline; ok speaks of the nodes alone.
struct Sampled {
    std::vector<double> ours, theirs;  // CPU microseconds per second, all processes together
    double oursStatSeconds = 0, theirsStatSeconds = 0;
    bool ok = true;
};

// Adds up one field of CpuTime, chosen by the member pointer. A process that cannot be read is
// left out of the sum and sets ok to false; nothing here sets it back, so one flag can serve many
// calls.
double total(const std::vector<pid_t>& pids, double CpuTime::*field, bool& ok) {
    double sum = 0;
    for (pid_t p : pids) {
        auto t = ReadCpu(p);
        if (!t)
            ok = false;
        else
            sum += (*t).*field;
    }
    return sum;
}

// Reads the counters once before the loop and then once a second; since they only grow, each
// sample is the difference from the reading before. A server that is not positive means no
// baseline.
Sampled sample(const std::vector<std::unique_ptr<CallerTerminal>>& nodes, pid_t server,
               int seconds) {
    std::vector<pid_t> pids;
    for (const auto& n : nodes) pids.push_back(n->Pid());
    const std::vector<pid_t> serverPids =
        server > 0 ? std::vector<pid_t>{server} : std::vector<pid_t>{};
    Sampled s;
    // Kept apart from s.ok, so that a server that has gone does not pass for a node that ended.
    bool serverOk = true;
    double ours = total(pids, &CpuTime::schedSeconds, s.ok);
    double theirs = total(serverPids, &CpuTime::schedSeconds, serverOk);
    const double oursStat = total(pids, &CpuTime::statSeconds, s.ok);
    const double theirsStat = total(serverPids, &CpuTime::statSeconds, serverOk);
    auto last = SteadyClock::now();
    for (int i = 0; i < seconds; ++i) {
        std::this_thread::sleep_until(last + std::chrono::seconds(1));
        const auto now = SteadyClock::now();
        // Divides by the time that really passed, as the sleep may overrun: 250 us of CPU in 1.25
        // s are 200 us/s.
        const double elapsed = duration<double>(now - last).count();
        last = now;
        const double o = total(pids, &CpuTime::schedSeconds, s.ok);
        const double t = total(serverPids, &CpuTime::schedSeconds, serverOk);
        s.ours.push_back((o - ours) * 1e6 / elapsed);
        if (server > 0) s.theirs.push_back((t - theirs) * 1e6 / elapsed);
        ours = o;
        theirs = t;
        // Done after the counters are read. It keeps the nodes' output from piling up unread
        // during a long window.
        DrainAll(nodes);
    }
    // Taken over the whole window only, because what an idle node uses in one second can be less
    // than a clock tick.
    s.oursStatSeconds = total(pids, &CpuTime::statSeconds, s.ok) - oursStat;
    s.theirsStatSeconds = total(serverPids, &CpuTime::statSeconds, serverOk) - theirsStat;
    return s;
}

// An empty list gives 0 instead of a division by zero.
double mean(const std::vector<double>& v) {
    double sum = 0;
    for (double x : v) sum += x;
    return v.empty() ? 0 : sum / static_cast<double>(v.size());
}

// Adding 0.5 before the cut rounds to the nearest millisecond: 0.0126 s becomes 13 ms.
std::string formatMs(double seconds) {
    return std::to_string(static_cast<long>(seconds * 1000 + 0.5)) + " ms";
}

}  // namespace

// Runs twice, with one node and with idleNodes of them, each time with a new installation and a
// new server. A node that fails ends the benchmark; a missing ngircd leaves the rows without a
// baseline.
void IdleBench(Report& report, const Options& options) {
    for (int count : {1, options.idleNodes}) {
        Progress("idle: starting " + std::to_string(count) + " node(s)");
        ChatInstallation inst(count);
        std::vector<std::unique_ptr<CallerTerminal>> nodes;
        for (int n = 1; n <= count; ++n) {
            nodes.push_back(inst.Start(n));
            if (!nodes.back()->ReachPrompt(ChatInstallation::kPromptBytes, seconds(20))) {
                report.Failure("idle: node " + std::to_string(n) +
                               " did not reach the chat prompt:\n" + nodes.back()->Screen().Text());
                return;
            }
            DrainAll(nodes);
        }
        IrcServer irc;
        std::vector<std::unique_ptr<IrcClient>> clients;
        // At least two clients, so the single node is set beside a server with two; the row's text
        // gives the number.
        const int ircClients = std::max(2, count);
        if (irc.Start()) {
            for (int c = 1; c <= ircClients; ++c) {
                clients.push_back(std::make_unique<IrcClient>());
                // A server short of its clients would not be comparable, so it is stopped and the
                // nodes are measured without it.
                if (!clients.back()->Join(irc.Port(), "idle" + std::to_string(c), "#bench")) {
                    report.Note("idle: ngircd client " + std::to_string(c) +
                                " could not join; no baseline");
                    irc.Stop();
                    break;
                }
            }
        } else {
            report.Note("idle: no ngircd baseline: " + irc.Why());
        }
        // Entrance notices and the first room checks are over before the measurement.
        for (int i = 0; i < 20; ++i) {
            // Twenty rounds of 100 ms make 2 s, in which both sides are read so that nothing is
            // left over for the first sample.
            std::this_thread::sleep_for(milliseconds(100));
            DrainAll(nodes);
            for (auto& c : clients) c->Drain();
        }
        Progress("idle: measuring " + std::to_string(options.idleSeconds) + " s");
        const Sampled s = sample(nodes, irc.Pid(), options.idleSeconds);
        // With a node gone, the sums lack its share and would look too low, so no row is reported.
        if (!s.ok) {
            report.Failure("idle: a node ended during the measurement");
            return;
        }
        const Summary mine = Summarize(s.ours);
        const std::string who = count == 1
                                    ? "idle CPU, 1 node in the chat"
                                    : "idle CPU, " + std::to_string(count) + " nodes together";
        const std::string base = "ngircd, " + std::to_string(ircClients) + " idle clients";
        // The target is the CPU over the whole window; single seconds vary with the machine.
        const double average = mean(s.ours);
        // The verdict compares the mean, passed as a summary of one value, and not the median of
        // the seconds. With several nodes this row has no target; the row per node below carries
        // it.
        report.Add({who, "us/s", mine, s.theirs.empty() ? "" : base, Summarize(s.theirs),
                    count == 1 ? "average <= 100 us/s" : "",
                    count == 1 ? AtMost(Summary{average, average, 1}, 100.0) : Verdict::None,
                    count == 1 ? "idle-average-1" : "", false, average});
        // Splits each second's sum evenly: 8 nodes at 400 us/s together count as 50 us/s each,
        // within the limit of 100.
        if (count > 1) {
            std::vector<double> perNode;
            for (double v : s.ours) perNode.push_back(v / count);
            report.Add({"idle CPU per node, " + std::to_string(count) + " nodes",
                        "us/s",
                        Summarize(perNode),
                        "",
                        {},
                        "average <= 100 us/s",
                        AtMost(Summary{average / count, average / count, 1}, 100.0),
                        "idle-average-per-node-" + std::to_string(count),
                        false,
                        average / count});
        }
        char averages[96];
        std::snprintf(averages, sizeof averages, "average %.1f us/s (%.1f us/s a node)", average,
                      average / count);
        report.Note(
            who + ": " + averages + "; utime+stime over " + std::to_string(options.idleSeconds) +
            " s = " + formatMs(s.oursStatSeconds) +
            (s.theirs.empty() ? "" : " (" + base + ": " + formatMs(s.theirsStatSeconds) + ")"));
        // The nodes leave only after the figures are taken, so the work of quitting is not part of
        // them.
        QuitAll(nodes, seconds(10));
    }
}

}  // namespace mx::bench
