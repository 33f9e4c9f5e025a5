// What the web view costs a busy board: 64 nodes in MAIN, one of them saying line after line
// that the other 63 show, with murmurix-web watching (a sysop logged in, the live view's
// event stream open and read) and a 65th node in the chat.  The lines go in blocks of 20,
// the blocks taking turns: the web view and the 65th node both stopped (SIGSTOP), the web
// view running, the 65th node running; a process let go again catches up before its block
// is timed.  CPU is schedstat's, per line: the 64 nodes' in each kind of block, and the web
// view's and the 65th node's own.  Adjacent blocks share the machine's noise, which the 64
// nodes' sum (some milliseconds a line) would otherwise drown the difference in.  The web
// view must cost the board no more than that one more node.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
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

enum Turn { kNeither = 0, kWeb = 1, kNode = 2 };

struct Sampled {
    std::vector<double> nodes[3];   // the 64 nodes' CPU per line, by turn
    std::vector<double> web, node;  // the running one's own, in its turns
};

void letGo(pid_t pid, bool run) { kill(pid, run ? SIGCONT : SIGSTOP); }

}  // namespace

void WebBench(Report& report, const Options& options) {
    const int blocks = options.quick ? 15 : 60;  // of each turn
    // Nodes 1-64 the board, 65 the one more node, 66 the web view's.
    Progress("web: starting " + std::to_string(kNodes + 1) + " nodes");
    ChatInstallation inst(kNodes + 2);
    std::vector<std::unique_ptr<CallerTerminal>> nodes;
    for (int n = 1; n <= kNodes + 1; ++n) {
        nodes.push_back(inst.Start(n, Transport::Telnet));
        if (!nodes.back()->ReachPrompt(ChatInstallation::kPromptBytes, seconds(20))) {
            report.Failure("web: node " + std::to_string(n) + " did not reach the chat prompt");
            return;
        }
        DrainAll(nodes);
    }
    SettleAll(Inboxes(nodes), milliseconds(300), seconds(10));

    const std::string passwords = inst.Path() + "/web-sysops";
    if (RunProgram({"/bin/sh", "-c",
                    "printf '%s\\n' '" + std::string(kPassword) + "' | '" + BinaryDir() +
                        "/murmurix-web' --add-sysop bench --password-file '" + passwords +
                        "' 2>/dev/null"},
                   true) != 0) {
        report.Failure("web: murmurix-web --add-sysop failed");
        return;
    }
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

    CallerTerminal& sender = *nodes[0];
    std::vector<Inbox*> readers = Inboxes(nodes);
    readers.erase(readers.begin());
    readers.pop_back();  // the 65th is not waited for: in most blocks it is stopped
    std::vector<pid_t> board;
    for (int i = 0; i < kNodes; ++i) board.push_back(nodes[static_cast<size_t>(i)]->Pid());
    const pid_t webPid = web.Pid(), morePid = nodes.back()->Pid();
    Sampled s;
    int round = 0;
    Progress("web: " + std::to_string(3 * blocks * kBlock) + " lines in blocks of " +
             std::to_string(kBlock));
    for (int block = 0; block < 3 * blocks; ++block) {
        const Turn turn = static_cast<Turn>(block % 3);
        letGo(webPid, turn == kWeb);
        letGo(morePid, turn == kNode);
        // The one let go catches up on the lines it missed before the block is timed.
        SettleAll(Inboxes(nodes), milliseconds(turn == kNeither ? 5 : 150), seconds(5));
        if (turn == kWeb) watcher.drain();
        const double boardAt = cpuOf(board), webAt = cpuOf({webPid}), moreAt = cpuOf({morePid});
        for (int i = 0; i < kBlock; ++i) {
            char text[40];
            std::snprintf(text, sizeof text, "web probe %06d", ++round);
            std::vector<size_t> from;
            for (Inbox* in : readers) {
                in->Drain();
                from.push_back(in->Received().size());
            }
            sender.Type(std::string(text) + "\r");
            for (const auto& seen : WaitForAll(readers, std::string(text) + "\r\n", from, kLost))
                if (!seen) {
                    letGo(webPid, true);
                    letGo(morePid, true);
                    report.Failure("web: a node did not show line " + std::to_string(round) +
                                   " in 2 s");
                    return;
                }
            SettleAll(Inboxes(nodes), milliseconds(1), milliseconds(100));
            if (turn == kWeb) watcher.drain();
        }
        // What the running one still does for the block's lines is its block's.
        if (turn != kNeither) SettleAll(Inboxes(nodes), milliseconds(60), seconds(2));
        if (turn == kWeb) watcher.drain();
        s.nodes[turn].push_back((cpuOf(board) - boardAt) * 1e6 / kBlock);
        if (turn == kWeb) s.web.push_back((cpuOf({webPid}) - webAt) * 1e6 / kBlock);
        if (turn == kNode) s.node.push_back((cpuOf({morePid}) - moreAt) * 1e6 / kBlock);
    }
    letGo(webPid, true);
    letGo(morePid, true);
    if (watcher.bytes == 0) report.Failure("web: the event stream carried nothing");

    auto mean = [](const std::vector<double>& v) {
        double sum = 0;
        for (double x : v) sum += x;
        return v.empty() ? 0.0 : sum / static_cast<double>(v.size());
    };
    // The board's cost of each: what the 64 nodes spent more than in the turn before it (the
    // neither turn of its cycle), plus its own CPU.
    std::vector<double> withWeb, withNode;
    for (size_t i = 0; i < s.web.size() && i < s.node.size() && i < s.nodes[kNeither].size(); ++i) {
        withWeb.push_back(s.nodes[kWeb][i] - s.nodes[kNeither][i] + s.web[i]);
        withNode.push_back(s.nodes[kNode][i] - s.nodes[kNeither][i] + s.node[i]);
    }
    report.Add({"web view watching 64 nodes: its CPU per line", "us", Summarize(s.web),
                "one more node in the chat, its CPU per line", Summarize(s.node),
                "<= one more node", AtMost(One(mean(s.web)), One(mean(s.node))), "web-cpu-per-line",
                false, mean(s.web)});
    report.Add({"64 nodes' extra + web view's CPU per line", "us", Summarize(withWeb),
                "64 nodes' extra + one more node's", Summarize(withNode), "<= one more node",
                AtMost(One(mean(withWeb)), One(mean(withNode)))});
    char note[360];
    std::snprintf(note, sizeof note,
                  "web: %d blocks of %d lines a turn; CPU per line (means), the 64 nodes: %.0f us "
                  "with neither, %.0f us with the web view running (which took %.1f us), %.0f us "
                  "with the 65th node running (which took %.1f us); the event stream carried "
                  "%zu bytes",
                  blocks, kBlock, mean(s.nodes[kNeither]), mean(s.nodes[kWeb]), mean(s.web),
                  mean(s.nodes[kNode]), mean(s.node), watcher.bytes);
    report.Note(note);
    Progress("web: the nodes leave");
    QuitAll(nodes, seconds(10));
}

}  // namespace mx::bench
