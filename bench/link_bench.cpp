// Delivery between two boards through the chat network: from Enter on board A's caller to the
// complete line on board B's caller, through A's murmurix-link, ngircd and B's link.  Beside
// it, in the same rounds: ngircd relaying a channel message from one raw client to another,
// the part of the path that is the server's own.
#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <random>
#include <thread>

#include "benchmarks.h"
#include "chat_installation.h"
#include "irc_server.h"
#include "stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

constexpr const char* kChannel = "#bench";

// The key the two boards' sysops share, drawn anew for each run.
std::string peerKey() {
    std::random_device random;
    std::string key;
    for (int i = 0; i < 32; ++i) key += "0123456789abcdef"[random() % 16];
    return key;
}

// The key in a file of the installation's own that only its owner may read, as a link wants.
std::string keyFile(const ChatInstallation& board, const std::string& key) {
    const std::string path = board.Path() + "/PEER.KEY";
    std::ofstream(path) << key << "\n";
    chmod(path.c_str(), 0600);
    return path;
}

// The link speaks for callers only in the lines of the peer it names, once that peer has
// proved it holds the key: the other board's.
std::unique_ptr<CallerTerminal> startLink(const ChatInstallation& board, int port,
                                          const std::string& tag, const std::string& peer,
                                          const std::string& key) {
    test::PtyNode::Options o;
    o.program = BinaryDir() + "/murmurix-link";
    o.args = {"--server",        "127.0.0.1:" + std::to_string(port),
              "--channel",       kChannel,
              "--board",         tag,
              "--peer",          peer,
              "--peer-key-file", keyFile(board, key)};
    o.cwd = board.Path();
    o.env = {{"MXHOME", board.Path()}};
    return std::make_unique<CallerTerminal>(std::move(o));
}

}  // namespace

void LinkBench(Report& report, const Options& options) {
    const std::string figure = "link: Enter on board A to the line on board B (link, ngircd, link)";
    IrcServer irc;
    if (!irc.Start()) {
        report.Note("no link benchmark: " + irc.Why());
        return;
    }
    Progress("link: starting two boards with a link each");
    // Two nodes each: the caller on node 1, the link on the highest node.
    ChatInstallation boardA(2), boardB(2);
    const std::string key = peerKey();
    auto linkA = startLink(boardA, irc.Port(), "ALPHA", "BETA", key);
    auto linkB = startLink(boardB, irc.Port(), "BETA", "ALPHA", key);
    for (auto* link : {linkA.get(), linkB.get()}) {
        if (!link->WaitForOutput("in #bench as ", 0, seconds(20))) {
            report.Failure("a link did not join the channel:\n" + link->Output());
            return;
        }
    }
    for (auto* link : {linkA.get(), linkB.get()}) {
        if (!link->WaitForOutput(" proved itself the link of board ", 0, seconds(20))) {
            report.Failure("a link did not see the other prove itself:\n" + link->Output());
            return;
        }
    }
    auto a = boardA.Start(1);
    auto b = boardB.Start(1);
    for (auto* node : {a.get(), b.get()}) {
        if (!node->ReachPrompt(ChatInstallation::kPromptBytes, seconds(10))) {
            report.Failure("a node did not reach the chat prompt:\n" + node->Screen().Text());
            return;
        }
        node->Settle(milliseconds(200), seconds(2));
    }
    IrcClient ircA, ircB;
    const bool baseline =
        ircA.Join(irc.Port(), "alice", kChannel) && ircB.Join(irc.Port(), "bob", kChannel);
    if (!baseline) report.Note("ngircd: the raw clients could not join; its row is left out");

    // The link sends a burst of a few lines, then one a second (link/rate_limits.h): rounds
    // a second apart measure the path, not the pacing.
    const int rounds = options.quick ? 10 : 30;
    std::vector<double> ours, server;
    int lost = 0;
    for (int round = 1; round <= rounds; ++round) {
        const auto roundStart = SteadyClock::now();
        char text[40];
        std::snprintf(text, sizeof text, "link probe %06d", round);
        size_t from = a->Output().size();
        a->Type(text);
        if (!a->WaitForOutput(text, from, seconds(2))) {
            report.Failure("board A's node did not echo the typed line:\n" + a->Screen().Text());
            return;
        }
        a->Settle(milliseconds(2), milliseconds(100));
        b->Drain();
        from = b->Output().size();
        const auto enter = SteadyClock::now();
        a->Type("\r");
        if (auto shown = b->WaitForOutput(std::string(text) + "\r\n", from, seconds(5)))
            ours.push_back(Microseconds(*shown - enter));
        else
            ++lost;
        a->Settle(milliseconds(2), milliseconds(100));
        b->Settle(milliseconds(2), milliseconds(100));
        linkA->Drain();
        linkB->Drain();

        if (baseline) {
            ircB.Drain();
            const size_t at = ircB.Received().size();
            const auto sent = SteadyClock::now();
            ircA.SendLine(std::string("PRIVMSG ") + kChannel + " :" + text);
            if (auto got = ircB.WaitFor(std::string(text) + "\r\n", at, seconds(2)))
                server.push_back(Microseconds(*got - sent));
            ircA.Drain();
        }
        std::this_thread::sleep_until(roundStart + milliseconds(1050));
    }

    const int shownLines = b->Screen().CountLines("Node1/ALPHA> link probe");
    if (lost || shownLines != rounds)
        report.Failure("board B showed " + std::to_string(shownLines) + " of " +
                       std::to_string(rounds) + " linked lines (" + std::to_string(lost) +
                       " not within 5 s):\n" + b->Screen().Text() + "\nboard B's link:\n" +
                       linkB->Output());
    if (!ours.empty())
        report.Add({figure, "us", Summarize(ours),
                    server.empty() ? "" : "ngircd channel relay, 2 raw clients",
                    server.empty() ? Summary{} : Summarize(server), "", Verdict::None});
    a->Quit(seconds(5));
    b->Quit(seconds(5));
}

}  // namespace mx::bench
