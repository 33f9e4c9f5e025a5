// Fan-out: one line from a sender to N readers, Murmurix's nodes all in MAIN with their callers
// on telnet connections, against ngircd with a sender and N readers in one channel, in the same
// rounds (their order drawn anew each round).  For every line the runner notes when each
// reader's copy was complete; the round's median receiver and last receiver are its figures.
#include <algorithm>
#include <cstdio>
#include <random>
#include <stdexcept>

#include "benchmarks.h"
#include "chat_installation.h"
#include "irc_server.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

// Limit for the sender's echo and for the readers' copies alike. A missing echo ends the
// measurement for this reader count, a missing copy only makes its round a lost one.
constexpr milliseconds kLost(2000);

// The number is padded to six digits, so round 7 gives "fanout probe 000007". The fixed words in
// front are what the count of shown lines looks for after the run.
std::string probeText(int round) {
    char text[32];
    std::snprintf(text, sizeof text, "fanout probe %06d", round);
    return text;
}

// One side's figures. median and last grow together, one entry for each complete round, so their
// size is also the number of lines the CPU time is divided by.
struct Spread {
    std::vector<double> median, last;  // per round, microseconds from the send
    int lost = 0;                      // rounds in which some reader did not get the line
    double cpuSeconds = 0;             // schedstat of the carrying processes over the run

    // The round's times, or a lost round.
    void add(SteadyClock::time_point sent,
             const std::vector<std::optional<SteadyClock::time_point>>& seen) {
        std::vector<double> us;
        for (const auto& s : seen) {
            // One reader without a time discards the round before either vector is touched, so
            // lost counts rounds and not readers: two readers missing in the same round add 1.
            if (!s) {
                ++lost;
                return;
            }
            us.push_back(duration<double, std::micro>(*s - sent).count());
        }
        // Readers at 80, 90 and 200 us give the round a median of 90 and a last of 200.
        median.push_back(Percentile(us, 0.5));
        last.push_back(*std::max_element(us.begin(), us.end()));
    }
};

// The pointers are borrowed from clients, which must outlive them. With from = 1 client 0, the
// sender, is left out; without clients the list comes back empty.
std::vector<Inbox*> inboxes(const std::vector<std::unique_ptr<IrcClient>>& clients, size_t from) {
    std::vector<Inbox*> out;
    for (size_t i = from; i < clients.size(); ++i) out.push_back(clients[i].get());
    return out;
}

// Measures one reader count with nodes and a server of its own. Trouble with the nodes is reported
// as a failure, while trouble with ngircd costs only the baseline.
void fanout(Report& report, const Options& options, int readers) {
    const std::string who = std::to_string(readers) + " readers";
    Progress("fan-out: starting " + std::to_string(readers + 1) + " nodes");
    ChatInstallation inst(readers + 1);
    std::vector<std::unique_ptr<CallerTerminal>> nodes;
    for (int n = 1; n <= readers + 1; ++n) {
        nodes.push_back(inst.Start(n, Transport::Telnet));
        if (!nodes.back()->ReachPrompt(ChatInstallation::kPromptBytes, seconds(20))) {
            report.Failure("fan-out: node " + std::to_string(n) +
                           " did not reach the chat prompt:\n" + nodes.back()->Screen().Text());
            return;
        }
        DrainAll(nodes);
    }
    Progress("fan-out: " + std::to_string(readers + 1) + " nodes in the chat");
    // The entrance notices are over before the measurement.
    SettleAll(Inboxes(nodes), milliseconds(300), seconds(10));
    CallerTerminal& sender = *nodes[0];
    std::vector<Inbox*> ours = Inboxes(nodes);
    // The sender's terminal shows the text it typed, so its inbox is taken out and ours holds the
    // readers alone.
    ours.erase(ours.begin());

    IrcServer irc;
    std::vector<std::unique_ptr<IrcClient>> clients;
    std::string ircWhy;
    if (irc.Start()) {
        for (int c = 0; c <= readers && ircWhy.empty(); ++c) {
            clients.push_back(std::make_unique<IrcClient>());
            if (!clients.back()->Join(irc.Port(), "fan" + std::to_string(c), "#bench"))
                ircWhy = "client " + std::to_string(c) + " could not join #bench";
        }
        for (auto& c : clients) c->Drain();
    } else {
        ircWhy = irc.Why();
    }
    // A channel short of readers is no baseline. From here on the empty list is the sign that
    // ngircd takes no turns and its CPU is not read.
    if (!ircWhy.empty()) clients.clear();
    const std::vector<Inbox*> theirs = inboxes(clients, 1);

    Spread mine, server;
    std::vector<pid_t> nodePids;
    for (const auto& n : nodes) nodePids.push_back(n->Pid());
    // Read after the logins and entrance notices have settled, so that the difference taken after
    // the last round leaves the start-up out.
    const double nodesBefore = CpuSeconds(nodePids);
    const double ircBefore = clients.empty() ? 0 : CpuSeconds({irc.Pid()});
    // The seed is fixed, so the same sequence of orders comes up in every run.
    std::mt19937 coin(64);
    const int rounds = options.fanoutRounds;
    for (int round = 1; round <= rounds; ++round) {
        if (round % 100 == 0) Progress("fan-out, " + who + ": round " + std::to_string(round));
        const std::string text = probeText(round);
        const bool ircFirst = coin() % 2 == 0;
        for (int turn = 0; turn < 2; ++turn) {
            // With ircFirst true, turn 0 is ngircd's and turn 1 the nodes'; with it false, turn 0
            // compares true with false and goes to the nodes, turn 1 to ngircd.
            if ((turn == 0) == ircFirst) {
                if (clients.empty()) continue;
                std::vector<size_t> from;
                // Where each inbox ends before the send; the wait looks for the line from there
                // on.
                for (Inbox* in : theirs) from.push_back(in->Received().size());
                const auto sent = SteadyClock::now();
                clients[0]->SendLine("PRIVMSG #bench :" + text);
                server.add(sent, WaitForAll(theirs, text + "\r\n", from, kLost));
                clients[0]->Drain();
                continue;
            }
            size_t at = sender.Output().size();
            sender.Type(text);
            // The text is typed and its echo awaited before the clock starts, so the time runs
            // from Enter alone and does not include the typing.
            if (!sender.WaitForOutput(text, at, kLost)) {
                report.Failure("fan-out: the sender did not echo the typed line:\n" +
                               sender.Screen().Text());
                return;
            }
            sender.Settle(milliseconds(2), milliseconds(100));
            std::vector<size_t> from;
            for (Inbox* in : ours) {
                // Drained first and measured second: output that had already arrived would
                // otherwise lie behind the noted position and count as new.
                in->Drain();
                from.push_back(in->Received().size());
            }
            const auto enter = SteadyClock::now();
            sender.Type("\r");
            mine.add(enter, WaitForAll(ours, text + "\r\n", from, kLost));
            // What the nodes still print after the line is over before the next turn, so it does
            // not run into the time of either side.
            SettleAll(Inboxes(nodes), milliseconds(2), milliseconds(200));
        }
    }
    mine.cpuSeconds = CpuSeconds(nodePids) - nodesBefore;
    if (!clients.empty()) server.cpuSeconds = CpuSeconds({irc.Pid()}) - ircBefore;

    if (mine.lost)
        report.Failure("fan-out, " + who + ": in " + std::to_string(mine.lost) + " of " +
                       std::to_string(rounds) + " rounds a reader did not show the line in 2 s");
    // Checks the screens against the round count, which also catches a line shown twice. Index 0
    // is the sender and is skipped; after a lost round the counts would differ anyway, so the
    // check is left out.
    for (size_t i = 1; i < nodes.size() && !mine.lost; ++i) {
        const int shown =
            nodes[i]->Screen().CountLines(ChatInstallation::Handle(1) + "> fanout probe");
        if (shown != rounds) {
            report.Failure("fan-out, " + who + ": node " + std::to_string(i + 1) + " showed " +
                           std::to_string(shown) + " of " + std::to_string(rounds) + " lines");
            break;
        }
    }
    if (server.lost)
        report.Note("fan-out, ngircd, " + who + ": in " + std::to_string(server.lost) +
                    " rounds a client did not get the line within 2 s");

    const std::string base = "ngircd, 1 + " + std::to_string(readers) + " clients in a channel";
    // False when ngircd never took part and also when every one of its rounds was lost.
    const bool ircOk = !server.median.empty();
    const Summary medianMine = Summarize(mine.median), lastMine = Summarize(mine.last);
    const Summary medianIrc = ircOk ? Summarize(server.median) : Summary{};
    const Summary lastIrc = ircOk ? Summarize(server.last) : Summary{};
    const std::string missing = ircOk ? "" : ": not measured";
    report.Add({"fan-out, 1 line to " + who + " in MAIN (TCP callers): median receiver", "us",
                medianMine, base + missing, medianIrc, "<= ngircd", AtMost(medianMine, medianIrc)});
    report.Add({"fan-out, 1 line to " + who + ": last receiver", "us", lastMine,
                base + ", last receiver (see note)" + missing, lastIrc, "<= ngircd",
                AtMost(lastMine, lastIrc)});
    char text[200];
    std::snprintf(text, sizeof text,
                  "fan-out, %s: %d rounds; CPU per line, all %d nodes: %.0f us (schedstat)",
                  who.c_str(), rounds, readers + 1,
                  mine.median.empty() ? 0.0 : mine.cpuSeconds * 1e6 / mine.median.size());
    std::string note = text;
    if (ircOk) {
        std::snprintf(text, sizeof text, "; ngircd: %.0f us",
                      server.cpuSeconds * 1e6 / server.median.size());
        note += text;
    } else {
        note += "; ngircd not measured: " + ircWhy;
    }
    report.Note(note);
    Progress("fan-out: the nodes leave");
    QuitAll(nodes, seconds(10));
}

}  // namespace

void FanoutBench(Report& report, const Options& options) {
    for (int readers : options.fanoutReaders) fanout(report, options, readers);
    if (!options.fanoutReaders.empty())
        report.Note(
            "fan-out: ngircd sets no TCP_NODELAY on its clients' sockets (only IP_TOS, as its "
            "system calls show), so a line to a client whose last line is not acknowledged yet "
            "waits for that ACK, which the client may delay (Nagle's algorithm against delayed "
            "ACK): ngircd's last receiver, and its p99, carry such waits in some runs (up to "
            "about 20 ms in ours); compare the median receiver and read the last one with that "
            "in mind");
}

}  // namespace mx::bench
