// Board size: what one line costs as the board grows.  A line goes from node 1 to node 2 on
// boards of 16, 64 and 128 nodes whose other nodes are idle callers in the chat, first all in
// MAIN with the two and then each in a room of its own, in the same rounds as the same line on
// a board of two nodes (their order drawn anew each round).  Every caller is on a telnet
// connection, as in the fan-out benchmark.  With the idle nodes in MAIN every one of them
// shows the line too, so the round also gives its median receiver, beside ngircd relaying the
// same line into a channel of as many clients, and into one of two.
//
// CPU per message is every node's CPU (schedstat) over the rounds, less what the same nodes
// use idle.  An idle node's CPU comes in steps, its room check once every 183 ticks (about
// 10.05 s), and nodes that entered together step together: so the idle use is measured over
// one whole period before the rounds and one after (the lower of the two), and the CPU is
// counted over a whole number of periods that holds the rounds and at least one period after
// them (every node's room check has then looked at the ring after the last line).  Each
// window thus holds each node's check as often as the idle rate counts it.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "chat_installation.h"
#include "files/node_table.h"
#include "irc_server.h"
#include "proc_stats.h"
#include "stats.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

constexpr milliseconds kLost(2000);
// The nodes' room check: every 183 ticks of the tick clock's 18.2 a second.
constexpr duration<double> kCheckPeriod(183 / 18.2);

enum class Placement { Main, OwnRooms };

std::string placementName(Placement p) { return p == Placement::Main ? "main" : "room"; }

std::string probeText(const std::string& prefix, int round) {
    char text[48];
    std::snprintf(text, sizeof text, "%s probe %06d", prefix.c_str(), round);
    return text;
}

// One round's times on a carrier: the measured receiver's, and the median of all receivers
// (the same when only one is watched).
struct Delivered {
    std::optional<double> receiver, median;
};

Delivered timesSince(SteadyClock::time_point sent,
                     const std::vector<std::optional<SteadyClock::time_point>>& seen) {
    Delivered d;
    std::vector<double> us;
    for (const auto& s : seen) {
        if (!s) return d;  // a lost copy loses the round
        us.push_back(Microseconds(*s - sent));
    }
    if (us.empty()) return d;
    d.receiver = us[0];
    d.median = Percentile(us, 0.5);
    return d;
}

/// Something that carries one line from a sender to its readers, one round at a time.
class Carrier {
public:
    virtual ~Carrier() = default;
    virtual Delivered Deliver(const std::string& text) = 0;
    virtual std::vector<pid_t> Pids() const = 0;
    /// Keeps the carrier's connections drained while it waits between rounds.
    virtual void Drain() {}
};

// A board of real nodes in the chat, callers on telnet: node 1 sends, node 2 is the receiver
// that is timed, the others are idle callers.
class Board : public Carrier {
public:
    Board(int size, const std::string& build) : inst_(size, build) {
        for (int n = 1; n <= size; ++n) {
            nodes_.push_back(inst_.Start(n, Transport::Telnet));
            if (!nodes_.back()->ReachPrompt(ChatInstallation::kPromptBytes, seconds(20)))
                throw std::runtime_error("board of " + std::to_string(size) + ": node " +
                                         std::to_string(n) + " did not reach the chat prompt:\n" +
                                         nodes_.back()->Screen().Text());
            DrainAll(nodes_);
        }
        SettleAll(Inboxes(nodes_), milliseconds(300), seconds(10));
    }
    ~Board() override { QuitAll(nodes_, seconds(20)); }

    int Size() const { return static_cast<int>(nodes_.size()); }

    /// Puts every idle node (3 and up) in MAIN or in its own room, and checks in the node
    /// table that each is where it should be.
    void Place(Placement where) {
        watchAll_ = where == Placement::Main;
        if (where == placement_) return;
        for (size_t i = 2; i < nodes_.size(); ++i) {
            nodes_[i]->Drain();
            nodes_[i]->Type(where == Placement::Main ? "/j main\r" : "/j\r");
            if (i % 16 == 15) SettleAll(Inboxes(nodes_), milliseconds(20), seconds(2));
        }
        SettleAll(Inboxes(nodes_), milliseconds(300), seconds(20));
        placement_ = where;
        for (int n = 1; n <= Size(); ++n) {
            const int16_t room = roomOf(n);
            const int16_t want = (n <= 2 || where == Placement::Main) ? 0 : static_cast<int16_t>(n);
            if (room != want)
                throw std::runtime_error("board of " + std::to_string(Size()) + ": node " +
                                         std::to_string(n) + " is in room " + std::to_string(room) +
                                         ", not " + std::to_string(want));
        }
    }

    Delivered Deliver(const std::string& text) override {
        CallerTerminal& sender = *nodes_[0];
        size_t at = sender.Output().size();
        sender.Type(text);
        if (!sender.WaitForOutput(text, at, kLost))
            throw std::runtime_error("board of " + std::to_string(Size()) +
                                     ": node 1 did not echo the typed line:\n" +
                                     sender.Screen().Text());
        sender.Settle(milliseconds(2), milliseconds(100));
        std::vector<Inbox*> readers;
        for (size_t i = 1; i < nodes_.size() && (i == 1 || watchAll_); ++i)
            readers.push_back(nodes_[i].get());
        std::vector<size_t> from;
        for (Inbox* in : readers) {
            in->Drain();
            from.push_back(in->Received().size());
        }
        const auto enter = SteadyClock::now();
        sender.Type("\r");
        const Delivered d = timesSince(enter, WaitForAll(readers, text + "\r\n", from, kLost));
        SettleAll(Inboxes(nodes_), milliseconds(2), milliseconds(200));
        return d;
    }

    std::vector<pid_t> Pids() const override {
        std::vector<pid_t> out;
        for (const auto& n : nodes_) out.push_back(n->Pid());
        return out;
    }
    void Drain() override { DrainAll(nodes_); }

    /// What the callers' terminal emulators show of the lines sent with `prefix`: node 2
    /// every one once, an idle node in MAIN too, an idle node in its own room none; "" when
    /// so, else what is wrong.
    std::string Check(const std::string& prefix, int delivered) const {
        const std::string line = ChatInstallation::Handle(1) + "> " + prefix + " probe";
        for (size_t i = 1; i < nodes_.size(); ++i) {
            const int want = (i == 1 || watchAll_) ? delivered : 0;
            const int shown = nodes_[i]->Screen().CountLines(line);
            if (shown != want)
                return "board of " + std::to_string(Size()) + ": node " + std::to_string(i + 1) +
                       " showed " + std::to_string(shown) + " of the lines \"" + prefix +
                       " probe\", not " + std::to_string(want);
        }
        return "";
    }

private:
    int16_t roomOf(int node) const {
        std::ifstream in(inst_.Path() + "/RAM/MURMURIX.DTA", std::ios::binary);
        NodeBytes b{};
        in.seekg((node - 1) * static_cast<std::streamoff>(b.size()));
        if (!in.read(reinterpret_cast<char*>(b.data()), b.size())) return -1;
        return DecodeNode(b).Room;
    }

    ChatInstallation inst_;
    std::vector<std::unique_ptr<CallerTerminal>> nodes_;
    Placement placement_ = Placement::Main;  // where every node enters
    bool watchAll_ = true;
};

// ngircd with a sender and `readers` clients in one channel; every reader is timed.
class Channel : public Carrier {
public:
    explicit Channel(int readers) {
        if (!server_.Start()) throw std::runtime_error(server_.Why());
        for (int c = 0; c <= readers; ++c) {
            clients_.push_back(std::make_unique<IrcClient>());
            if (!clients_.back()->Join(server_.Port(), "board" + std::to_string(c), "#board"))
                throw std::runtime_error("ngircd: client " + std::to_string(c) +
                                         " could not join #board");
        }
        Drain();
    }

    Delivered Deliver(const std::string& text) override {
        std::vector<Inbox*> readers;
        std::vector<size_t> from;
        for (size_t i = 1; i < clients_.size(); ++i) {
            clients_[i]->Drain();
            readers.push_back(clients_[i].get());
            from.push_back(clients_[i]->Received().size());
        }
        const auto sent = SteadyClock::now();
        clients_[0]->SendLine("PRIVMSG #board :" + text);
        const Delivered d = timesSince(sent, WaitForAll(readers, text + "\r\n", from, kLost));
        clients_[0]->Drain();
        return d;
    }
    std::vector<pid_t> Pids() const override { return {server_.Pid()}; }
    void Drain() override {
        for (auto& c : clients_) c->Drain();
    }

private:
    IrcServer server_;
    std::vector<std::unique_ptr<IrcClient>> clients_;
};

// One carrier's figures over the rounds of a row.
struct Timed {
    std::string label;
    Carrier* carrier = nullptr;
    std::vector<double> receiver = {}, median = {};
    int lost = 0;
    double cpuBefore = 0, cpuAfter = 0;
    double idleBefore = 0, idleAfter = 0;  // CPU seconds a second, idle, over a check period

    Summary receivers() const { return Summarize(receiver); }
    Summary medians() const { return Summarize(median); }
    int delivered() const { return static_cast<int>(receiver.size()); }
};

// Sleeps until `end`, keeping every carrier's connections drained.
void drainUntil(const std::vector<Carrier*>& carriers, SteadyClock::time_point end) {
    for (;;) {
        for (Carrier* c : carriers) c->Drain();
        const auto now = SteadyClock::now();
        if (now >= end) return;
        std::this_thread::sleep_for(std::min<SteadyClock::duration>(milliseconds(100), end - now));
    }
}

std::vector<Carrier*> carriersOf(const std::vector<Timed*>& timed) {
    std::vector<Carrier*> out;
    for (Timed* t : timed) out.push_back(t->carrier);
    return out;
}

// CPU seconds a second that each carrier uses while nobody types, the terminals drained, over
// one room-check period.
std::vector<double> idleRates(const std::vector<Timed*>& timed) {
    std::vector<double> before;
    for (Timed* t : timed) before.push_back(CpuSeconds(t->carrier->Pids()));
    const auto start = SteadyClock::now();
    drainUntil(carriersOf(timed), start + duration_cast<SteadyClock::duration>(kCheckPeriod));
    const double elapsed = duration<double>(SteadyClock::now() - start).count();
    std::vector<double> rates;
    for (size_t i = 0; i < timed.size(); ++i)
        rates.push_back((CpuSeconds(timed[i]->carrier->Pids()) - before[i]) / elapsed);
    return rates;
}

// The rounds' wall time and the window over which their CPU is counted, in seconds.
struct Window {
    double rounds = 0, counted = 0;
};

// Every carrier once a round, in an order drawn anew each round; the CPU over a whole number
// of room-check periods that holds the rounds and one period after them, and the idle rate
// before and after.
Window runRounds(std::vector<Timed*>& timed, const std::string& prefix, int rounds,
                 std::mt19937& shuffle) {
    std::vector<double> rates = idleRates(timed);
    for (size_t i = 0; i < timed.size(); ++i) timed[i]->idleBefore = rates[i];
    for (Timed* t : timed) t->cpuBefore = CpuSeconds(t->carrier->Pids());
    const auto start = SteadyClock::now();
    std::vector<Timed*> order = timed;
    for (int round = 1; round <= rounds; ++round) {
        if (round % 100 == 0) Progress("board, " + prefix + ": round " + std::to_string(round));
        std::shuffle(order.begin(), order.end(), shuffle);
        const std::string text = probeText(prefix, round);
        for (Timed* t : order) {
            const Delivered d = t->carrier->Deliver(text);
            if (!d.receiver) {
                ++t->lost;
                continue;
            }
            t->receiver.push_back(*d.receiver);
            t->median.push_back(*d.median);
        }
    }
    Window w;
    w.rounds = duration<double>(SteadyClock::now() - start).count();
    const double periods = std::ceil(w.rounds / kCheckPeriod.count()) + 1;
    drainUntil(carriersOf(timed),
               start + duration_cast<SteadyClock::duration>(periods * kCheckPeriod));
    w.counted = duration<double>(SteadyClock::now() - start).count();
    for (Timed* t : timed) t->cpuAfter = CpuSeconds(t->carrier->Pids());
    rates = idleRates(timed);
    for (size_t i = 0; i < timed.size(); ++i) timed[i]->idleAfter = rates[i];
    return w;
}

// The idle use over the counted window: the lower of the two samples, as a burst in one of
// them (the last room changes settling) is no idle use.
double idleSeconds(const Timed& t, const Window& w) {
    return std::min(t.idleBefore, t.idleAfter) * w.counted;
}

// CPU per delivered line in microseconds, the idle use taken off.
double cpuPerMessage(const Timed& t, const Window& w) {
    if (t.delivered() == 0) return 0;
    const double idle = idleSeconds(t, w);
    return std::max(0.0, t.cpuAfter - t.cpuBefore - idle) * 1e6 / t.delivered();
}

// The boards of one build: a board of two, kept for the whole benchmark, and the board of the
// size being measured.
struct Build {
    std::string dir;   // its build directory
    std::string name;  // "" for this build, else how the rows name it
    std::unique_ptr<Board> pair = nullptr, board = nullptr;
    Timed pairTimed = {}, boardTimed = {};
};

std::string nodesOf(const Build& b) { return b.name.empty() ? "" : ", nodes of " + b.name; }

std::string memoryNote(const Board& board, const std::string& who) {
    double privateKb = 0, pssKb = 0, rssKb = 0;
    for (pid_t p : board.Pids())
        if (auto m = ReadMemory(p)) privateKb += m->privateKb, pssKb += m->pssKb, rssKb += m->rssKb;
    const auto runner = ReadMemory(getpid());
    char text[320];
    std::snprintf(text, sizeof text,
                  "board of %d nodes%s: memory of its nodes %.1f MB private, %.1f MB PSS (their "
                  "share of the pages they share), %.1f MB RSS counted whole; the runner %.1f MB "
                  "RSS with every caller's terminal emulator",
                  board.Size(), who.c_str(), privateKb / 1024, pssKb / 1024, rssKb / 1024,
                  runner ? runner->rssKb / 1024 : 0.0);
    return text;
}

void addRows(Report& report, const std::vector<Build*>& builds, int size, Placement where,
             const Window& window, const Timed* chanPair, const Timed* chanBoard) {
    const int idle = size - 2;
    const std::string board = "board of " + std::to_string(size) + " nodes, ";
    const std::string who = where == Placement::Main ? std::to_string(idle) + " idle in MAIN too"
                                                     : "the " + std::to_string(idle) +
                                                           " idle ones each in a room of their own";
    const bool targetRooms = size == 128 && where == Placement::OwnRooms;
    const Build& mine = *builds[0];

    // Latency: this build's board against its board of two; another build's the same way,
    // then this build's board against the other's.
    for (const Build* b : builds) {
        Row r{board + who + ": Enter on node 1 to the whole line on node 2 (TCP callers)" +
                  nodesOf(*b),
              "us", b->boardTimed.receivers(),
              "a board of 2 nodes" + nodesOf(*b) + ", in the same rounds",
              b->pairTimed.receivers()};
        if (targetRooms && b == &mine) {
            r.target = "p50 <= 1.15x";
            r.verdict = Within(r.value, r.base, 1.15, 1e9);
        }
        report.Add(r);
        if (b != &mine)
            report.Add({"", "", mine.boardTimed.receivers(), "this build's board against it",
                        b->boardTimed.receivers()});
    }
    for (const Build* b : builds) {
        Row r{"CPU per message on that board, all " + std::to_string(size) + " nodes" + nodesOf(*b),
              "us", One(cpuPerMessage(b->boardTimed, window)),
              "a board of 2 nodes, its 2 nodes" + nodesOf(*b),
              One(cpuPerMessage(b->pairTimed, window))};
        if (targetRooms && b == &mine) {
            r.target = "<= 1.3x";
            r.verdict = Within(r.value, r.base, 1.3, 1.3);
        }
        report.Add(r);
        if (b != &mine)
            report.Add({"", "", One(cpuPerMessage(mine.boardTimed, window)),
                        "this build's board against it", r.value});
    }
    if (where != Placement::Main) return;

    // The median receiver, and what each reader beyond the first adds to it, beside ngircd.
    const bool irc = chanPair && chanBoard && chanPair->delivered() && chanBoard->delivered();
    report.Add({board + "all in MAIN: median receiver", "us", mine.boardTimed.medians(),
                "ngircd, 1 + " + std::to_string(size - 1) + " clients in a channel" +
                    (irc ? "" : ": not measured"),
                irc ? chanBoard->medians() : Summary{}});
    auto growth = [&](const Timed& many, const Timed& two) {
        return (many.medians().p50 - two.medians().p50) / (size - 2);
    };
    for (const Build* b : builds) {
        Row slope{"each reader beyond the first adds to the median receiver (" +
                      std::to_string(size) + " nodes against 2)" + nodesOf(*b),
                  "us", One(growth(b->boardTimed, b->pairTimed)),
                  irc ? "ngircd, each client beyond the first (1 + " + std::to_string(size - 1) +
                            " against 1 + 1)"
                      : "ngircd: not measured",
                  irc ? One(growth(*chanBoard, *chanPair)) : Summary{}};
        if (size == 128 && b == &mine) {
            slope.target = "<= ngircd's";
            slope.verdict = irc ? AtMost(slope.value, slope.base) : Verdict::NotMeasured;
        }
        report.Add(slope);
    }
}

void notes(Report& report, const std::vector<Build*>& builds, const Window& window) {
    for (const Build* b : builds)
        for (const Timed* t : {&b->boardTimed, &b->pairTimed}) {
            char text[320];
            std::snprintf(text, sizeof text,
                          "%s: %d lines in %.1f s; CPU over %.1f s from their start %.0f ms, idle "
                          "%.0f and %.0f us/s before and after (%.0f ms taken off)",
                          t->label.c_str(), t->delivered(), window.rounds, window.counted,
                          (t->cpuAfter - t->cpuBefore) * 1e3, t->idleBefore * 1e6,
                          t->idleAfter * 1e6, idleSeconds(*t, window) * 1e3);
            report.Note(text);
        }
}

}  // namespace

void BoardBench(Report& report, const Options& options) {
    if (options.boardSizes.empty()) return;
    std::vector<Build> builds(options.against.empty() ? 1 : 2);
    builds[0].dir = BinaryDir();
    if (!options.against.empty()) {
        builds[1].dir = options.against;
        builds[1].name = options.againstName;
    }
    std::vector<Build*> all;
    for (Build& b : builds) all.push_back(&b);
    for (Build& b : builds) {
        Progress("board: a board of 2 nodes" + nodesOf(b));
        b.pair = std::make_unique<Board>(2, b.dir);
    }
    // ngircd's channel of two, for the median receiver's growth; without ngircd, none.
    std::unique_ptr<Channel> ircPair;
    std::string ircWhy;
    try {
        ircPair = std::make_unique<Channel>(1);
    } catch (const std::exception& e) {
        ircWhy = e.what();
        report.Note("board: ngircd not measured: " + ircWhy);
    }
    std::mt19937 shuffle(128);
    const int rounds = options.boardRounds;
    for (int size : options.boardSizes) {
        for (Build& b : builds) {
            Progress("board: starting " + std::to_string(size) + " nodes" + nodesOf(b));
            b.board = std::make_unique<Board>(size, b.dir);
        }
        report.Note(memoryNote(*builds[0].board, ""));
        std::unique_ptr<Channel> ircBoard;
        if (ircPair) {
            try {
                ircBoard = std::make_unique<Channel>(size - 1);
            } catch (const std::exception& e) {
                report.Note("board: ngircd with " + std::to_string(size) +
                            " clients not measured: " + e.what());
            }
        }
        for (Placement where : {Placement::Main, Placement::OwnRooms}) {
            const std::string prefix = placementName(where) + std::to_string(size);
            std::vector<Timed*> timed;
            for (Build& b : builds) {
                b.board->Place(where);
                const std::string place =
                    where == Placement::Main ? "all in MAIN" : "idle ones in rooms";
                b.boardTimed = Timed{"board of " + std::to_string(size) + ", " + place + nodesOf(b),
                                     b.board.get()};
                b.pairTimed = Timed{
                    "board of 2 (beside " + std::to_string(size) + ", " + place + ")" + nodesOf(b),
                    b.pair.get()};
                timed.push_back(&b.boardTimed);
                timed.push_back(&b.pairTimed);
            }
            Timed chanPair{"ngircd, 1 + 1", ircPair.get()};
            Timed chanBoard{"ngircd, 1 + " + std::to_string(size - 1), ircBoard.get()};
            if (where == Placement::Main && ircPair && ircBoard) {
                timed.push_back(&chanPair);
                timed.push_back(&chanBoard);
            }
            Progress("board: " + std::to_string(size) + " nodes, " + placementName(where) + ", " +
                     std::to_string(rounds) + " rounds");
            const Window window = runRounds(timed, prefix, rounds, shuffle);
            bool ok = true;
            for (Build& b : builds)
                for (Timed* t : {&b.boardTimed, &b.pairTimed}) {
                    if (t->lost) {
                        report.Failure(t->label + ": " + std::to_string(t->lost) + " of " +
                                       std::to_string(rounds) + " lines not shown within 2 s");
                        ok = false;
                        continue;
                    }
                    const std::string wrong =
                        static_cast<Board*>(t->carrier)->Check(prefix, t->delivered());
                    if (!wrong.empty()) report.Failure(wrong), ok = false;
                }
            if (chanBoard.lost || chanPair.lost)
                report.Note("board, ngircd: " + std::to_string(chanBoard.lost + chanPair.lost) +
                            " rounds in which a client did not get the line within 2 s");
            if (!ok) continue;
            addRows(report, all, size, where, window,
                    where == Placement::Main && ircBoard ? &chanPair : nullptr,
                    where == Placement::Main && ircBoard ? &chanBoard : nullptr);
            notes(report, all, window);
            if (chanBoard.delivered() && chanPair.delivered()) {
                char text[200];
                std::snprintf(text, sizeof text,
                              "board, ngircd beside %d nodes in MAIN: CPU per message %.0f us "
                              "with 1 + %d clients, %.0f us with 1 + 1",
                              size, cpuPerMessage(chanBoard, window), size - 1,
                              cpuPerMessage(chanPair, window));
                report.Note(text);
            }
        }
        Progress("board: the " + std::to_string(size) + " nodes leave");
        for (Build& b : builds) b.board.reset();
    }
    report.Note(
        "board: " + std::to_string(rounds) +
        " rounds a row, every board once a round in a shuffled order, all callers on TCP; the "
        "line is typed and echoed first and only Enter is timed; CPU per message is the "
        "nodes' schedstat over whole room-check periods (10.05 s) holding the rounds and one "
        "period after them, less their idle use over as long (the lower of two one-period "
        "samples, before and after), divided by the lines delivered");
}

}  // namespace mx::bench
