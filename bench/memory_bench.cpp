// Memory of nodes in the chat, from /proc/<pid>/smaps_rollup: what one node holds resident,
// and what each further node adds (its private pages; the program's code and libraries are
// shared).  Baselines: ngircd with two clients, and a process that does nothing (/bin/sleep).
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <thread>

#include "benchmarks.h"
#include "chat_installation.h"
#include "irc_server.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

// A single reading has no spread, so the same value fills both figures, with a count of 1.
Summary one(double v) { return Summary{v, v, 1}; }
double mb(double kb) { return kb / 1024.0; }

std::optional<Memory> sleeperMemory() {
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("/bin/sleep"), const_cast<char*>("5"), nullptr};
        execv(argv[0], argv);
        // Reached only if execv() failed. _exit() ends the child without running the runner's exit
        // handlers or flushing its copied stdio buffers a second time.
        _exit(127);
    }
    // Gives the child time to become /bin/sleep; read too early, the figures would be those of the
    // forked runner. The 5 s sleep outlasts this pause, so the process is still there to be read.
    std::this_thread::sleep_for(milliseconds(200));
    auto m = ReadMemory(pid);
    kill(pid, SIGKILL);
    int status;
    waitpid(pid, &status, 0);
    return m;
}

}  // namespace

void MemoryBench(Report& report, const Options& options) {
    // At least two nodes, so that there is a further node to summarize beside the first.
    const int count = std::max(2, options.memoryNodes);
    Progress("memory: " + std::to_string(count) + " nodes");
    ChatInstallation inst(count);
    std::vector<std::unique_ptr<CallerTerminal>> nodes;
    std::optional<Memory> first;
    for (int n = 1; n <= count; ++n) {
        nodes.push_back(inst.Start(n));
        if (!nodes.back()->ReachPrompt(ChatInstallation::kPromptBytes, seconds(20))) {
            report.Failure("memory: node " + std::to_string(n) + " did not reach the chat prompt");
            return;
        }
        nodes.back()->Settle(milliseconds(100), seconds(2));
        DrainAll(nodes);
        // Has to be read before node 2 starts: this is the figure for a node alone, and pages
        // shared with later nodes would change its proportional and private shares.
        if (n == 1) first = ReadMemory(nodes[0]->Pid());
    }
    for (int i = 0; i < 5; ++i) {
        std::this_thread::sleep_for(milliseconds(100));
        DrainAll(nodes);
    }
    std::vector<double> rss, extra;
    for (int n = 1; n <= count; ++n) {
        auto m = ReadMemory(nodes[static_cast<size_t>(n - 1)]->Pid());
        if (!m) {
            report.Failure("memory: node " + std::to_string(n) + " ended");
            return;
        }
        rss.push_back(mb(m->rssKb));
        // Node 1 is left out, so 4 nodes give 4 RSS values but 3 private ones.
        if (n > 1) extra.push_back(mb(m->privateKb));
    }
    if (!first) {
        report.Failure("memory: node 1 ended");
        return;
    }

    IrcServer irc;
    // Stays empty when the server doesn't start or a client can't join; the RSS row is then
    // reported without that baseline.
    std::optional<Memory> server;
    if (irc.Start()) {
        IrcClient a, b;
        if (a.Join(irc.Port(), "alice", "#bench") && b.Join(irc.Port(), "bob", "#bench")) {
            a.SendLine("PRIVMSG #bench :hello");
            // Waiting for the relayed line means the server has handled a message between both
            // clients before its memory is read.
            b.WaitFor("hello", 0, seconds(2));
            server = ReadMemory(irc.Pid());
        }
    } else {
        report.Note("memory: no ngircd baseline: " + irc.Why());
    }
    const auto sleeper = sleeperMemory();

    const Summary alone = one(mb(first->rssKb));
    report.Add({"resident memory (RSS), 1 node in the chat", "MB", alone,
                server ? "ngircd RSS, 2 clients" : "", server ? one(mb(server->rssKb)) : Summary{},
                "<= 4 MB", AtMost(alone, 4.0), "memory-rss-1"});
    if (sleeper)
        report.Add({"", "", alone, "/bin/sleep RSS", one(mb(sleeper->rssKb)), "", Verdict::None});
    const Summary each = Summarize(extra);
    report.Add({"private memory of each further node (" + std::to_string(count - 1) + " nodes)",
                "MB", each, sleeper ? "/bin/sleep private" : "",
                sleeper ? one(mb(sleeper->privateKb)) : Summary{}, "<= 0.3 MB", AtMost(each, 0.3),
                "memory-private-each"});
    report.Add({"RSS of each node, " + std::to_string(count) + " in the chat",
                "MB",
                Summarize(rss),
                "",
                {},
                "",
                Verdict::None});
    // std::to_string() writes six decimals, so cutting to five characters turns 3.125000 into
    // 3.125 and 12.500000 into 12.50.
    report.Note("memory: node 1 alone: RSS " + std::to_string(mb(first->rssKb)).substr(0, 5) +
                " MB, PSS " + std::to_string(mb(first->pssKb)).substr(0, 5) + " MB, private " +
                std::to_string(mb(first->privateKb)).substr(0, 5) + " MB");
    QuitAll(nodes, seconds(10));
}

}  // namespace mx::bench
