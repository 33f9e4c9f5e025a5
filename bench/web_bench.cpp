// What the web view costs a busy board: 64 nodes in MAIN, one of them saying line after line
// that the other 63 show, in three phases of one run: the 64 nodes alone; with murmurix-web
// watching (a sysop logged in, the live view's event stream open and read); and with one
// more node in the chat instead.  CPU is schedstat's, per line, of the nodes and of the web
// view or the 65th node.  The web view must cost the board no more than that one more node.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdio>

#include "benchmarks.h"
#include "chat_installation.h"
#include "proc_stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

constexpr int kNodes = 64;
constexpr int kBlock = 20;  // lines per CPU sample
constexpr milliseconds kLost(2000);
constexpr const char* kPassword = "bench sysop password";

double cpuOf(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t p : pids)
        if (auto t = ReadCpu(p)) sum += t->schedSeconds;
    return sum;
}

int connectTo(int port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// Reads what has come within `ms` (until the peer closes when `all`).
std::string readFrom(int fd, int ms, bool all) {
    std::string got;
    pollfd p{fd, POLLIN, 0};
    char buffer[8192];
    while (poll(&p, 1, ms) > 0) {
        const ssize_t n = read(fd, buffer, sizeof buffer);
        if (n <= 0) break;
        got.append(buffer, static_cast<size_t>(n));
        if (!all) ms = 0;
    }
    return got;
}

// A sysop's browser: logged in, with the live view's event stream open.
struct Watcher {
    int stream = -1;
    size_t bytes = 0;
    ~Watcher() {
        if (stream >= 0) close(stream);
    }
    bool open(int port, std::string& why) {
        const int fd = connectTo(port);
        if (fd < 0) return why = "cannot connect", false;
        const std::string body = "name=bench&password=bench+sysop+password";
        const std::string login =
            "POST /login HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
            "application/x-www-form-urlencoded\r\nContent-Length: " +
            std::to_string(body.size()) + "\r\n\r\n" + body;
        (void)!write(fd, login.data(), login.size());
        const std::string answer = readFrom(fd, 5000, true);
        close(fd);
        const size_t at = answer.find("mxweb=");
        if (at == std::string::npos) return why = "the login was refused", false;
        const std::string cookie = answer.substr(at, answer.find(';', at) - at);
        stream = connectTo(port);
        const std::string get =
            "GET /api/events HTTP/1.1\r\nHost: 127.0.0.1\r\nCookie: " + cookie + "\r\n\r\n";
        (void)!write(stream, get.data(), get.size());
        std::string first;
        for (int i = 0; i < 50 && first.find("event: ") == std::string::npos; ++i)
            first += readFrom(stream, 100, false);
        if (first.find("event: ") == std::string::npos)
            return why = "no event stream: " + first.substr(0, 200), false;
        return true;
    }
    void drain() { bytes += readFrom(stream, 0, false).size(); }
};

struct Phase {
    std::vector<double> nodesPerLine, extraPerLine;  // us per line, one sample per block
    double nodes = 0, extra = 0;                     // us per line over the whole phase
};

// Sends `rounds` lines from node 1, each shown by every other node before the next.
bool send(Report& report, const std::string& phase, int rounds,
          const std::vector<std::unique_ptr<CallerTerminal>>& nodes, pid_t extraPid,
          Watcher* watcher, Phase& out) {
    std::vector<pid_t> pids;
    for (const auto& n : nodes) pids.push_back(n->Pid());
    std::vector<pid_t> extra;
    if (extraPid > 0) extra.push_back(extraPid);
    CallerTerminal& sender = *nodes[0];
    std::vector<Inbox*> readers = Inboxes(nodes);
    readers.erase(readers.begin());
    double nodesAt = cpuOf(pids), extraAt = cpuOf(extra);
    const double nodesStart = nodesAt, extraStart = extraAt;
    for (int round = 1; round <= rounds; ++round) {
        char text[40];
        std::snprintf(text, sizeof text, "web probe %s %05d", phase.c_str(), round);
        std::vector<size_t> from;
        for (Inbox* in : readers) {
            in->Drain();
            from.push_back(in->Received().size());
        }
        sender.Type(std::string(text) + "\r");
        for (const auto& seen : WaitForAll(readers, std::string(text) + "\r\n", from, kLost))
            if (!seen) {
                report.Failure("web: " + phase + ": a node did not show line " +
                               std::to_string(round) + " in 2 s");
                return false;
            }
        SettleAll(Inboxes(nodes), milliseconds(1), milliseconds(100));
        if (watcher) watcher->drain();
        if (round % kBlock == 0) {
            const double n = cpuOf(pids), e = cpuOf(extra);
            out.nodesPerLine.push_back((n - nodesAt) * 1e6 / kBlock);
            out.extraPerLine.push_back((e - extraAt) * 1e6 / kBlock);
            nodesAt = n;
            extraAt = e;
        }
    }
    out.nodes = (cpuOf(pids) - nodesStart) * 1e6 / rounds;
    out.extra = (cpuOf(extra) - extraStart) * 1e6 / rounds;
    return true;
}

}  // namespace

void WebBench(Report& report, const Options& options) {
    const int rounds = options.quick ? 100 : 400;
    // Nodes 1-64 the board, 65 the one more node, 66 the web view's.
    Progress("web: starting " + std::to_string(kNodes) + " nodes");
    ChatInstallation inst(kNodes + 2);
    std::vector<std::unique_ptr<CallerTerminal>> nodes;
    for (int n = 1; n <= kNodes; ++n) {
        nodes.push_back(inst.Start(n, Transport::Telnet));
        if (!nodes.back()->WaitForOutput(ChatInstallation::kPromptBytes, 0, seconds(20))) {
            report.Failure("web: node " + std::to_string(n) + " did not reach the chat prompt");
            return;
        }
        DrainAll(nodes);
    }
    SettleAll(Inboxes(nodes), milliseconds(300), seconds(10));

    Phase alone, watched, oneMore;
    Progress("web: " + std::to_string(rounds) + " lines without the web view");
    if (!send(report, "alone", rounds, nodes, -1, nullptr, alone)) return;

    const std::string passwords = inst.Path() + "/web-sysops";
    if (RunProgram({"/bin/sh", "-c",
                    "printf '%s\\n' '" + std::string(kPassword) + "' | '" + BinaryDir() +
                        "/murmurix-web' --add-sysop bench --password-file '" + passwords +
                        "' 2>/dev/null"},
                   true) != 0) {
        report.Failure("web: murmurix-web --add-sysop failed");
        return;
    }
    {
        test::PtyNode::Options o;
        o.program = BinaryDir() + "/murmurix-web";
        o.args = {"--password-file", passwords, "--listen", "127.0.0.1:0"};
        o.cwd = inst.Path();
        o.env = {{"MXHOME", inst.Path()}};
        o.cols = 250;  // the line that names the port on one row
        test::PtyNode web(o);
        if (!web.WaitForText("listening on http://127.0.0.1:", seconds(20))) {
            report.Failure("web: murmurix-web did not start:\n" + web.Screen().HistoryText());
            return;
        }
        const std::string said = web.Screen().HistoryText();
        const int port = std::atoi(said.c_str() + said.find("127.0.0.1:") + 10);
        Watcher watcher;
        std::string why;
        if (!watcher.open(port, why)) {
            report.Failure("web: " + why);
            return;
        }
        SettleAll(Inboxes(nodes), milliseconds(300), seconds(10));
        Progress("web: " + std::to_string(rounds) + " lines with the web view watching");
        if (!send(report, "watched", rounds, nodes, web.Pid(), &watcher, watched)) return;
        if (watcher.bytes == 0) report.Failure("web: the event stream carried nothing");
    }

    nodes.push_back(inst.Start(kNodes + 1, Transport::Telnet));
    if (!nodes.back()->WaitForOutput(ChatInstallation::kPromptBytes, 0, seconds(20))) {
        report.Failure("web: the 65th node did not reach the chat prompt");
        return;
    }
    SettleAll(Inboxes(nodes), milliseconds(300), seconds(10));
    Progress("web: " + std::to_string(rounds) + " lines with one more node instead");
    // The 65th reads the lines like the others; send() counts it among the nodes, so its
    // own share is taken out again to leave the 64.
    if (!send(report, "one-more", rounds, nodes, nodes.back()->Pid(), nullptr, oneMore)) return;
    oneMore.nodes -= oneMore.extra;
    for (size_t i = 0; i < oneMore.nodesPerLine.size(); ++i)
        oneMore.nodesPerLine[i] -= oneMore.extraPerLine[i];

    std::vector<double> boardWatched, boardOneMore;
    for (size_t i = 0; i < watched.nodesPerLine.size(); ++i)
        boardWatched.push_back(watched.nodesPerLine[i] + watched.extraPerLine[i]);
    for (size_t i = 0; i < oneMore.nodesPerLine.size(); ++i)
        boardOneMore.push_back(oneMore.nodesPerLine[i] + oneMore.extraPerLine[i]);
    const Summary web = Summarize(watched.extraPerLine), node = Summarize(oneMore.extraPerLine);
    report.Add({"web view watching 64 nodes: its CPU per line", "us", web,
                "one more node in the chat, its CPU per line", node, "<= one more node",
                AtMost(One(watched.extra), One(oneMore.extra)), "web-cpu-per-line", false,
                watched.extra});
    report.Add({"64 nodes + web view: CPU per line", "us", Summarize(boardWatched),
                "64 nodes + one more node", Summarize(boardOneMore), "<= one more node",
                AtMost(One(watched.nodes + watched.extra), One(oneMore.nodes + oneMore.extra))});
    char note[320];
    std::snprintf(note, sizeof note,
                  "web: %d lines a phase; CPU per line, the 64 nodes: %.0f us alone, %.0f us "
                  "with the web view watching (which took %.1f us), %.0f us beside a 65th node "
                  "(which took %.1f us)",
                  rounds, alone.nodes, watched.nodes, watched.extra, oneMore.nodes, oneMore.extra);
    report.Note(note);
    Progress("web: the nodes leave");
    QuitAll(nodes, seconds(10));
}

}  // namespace mx::bench
