// Load and fault run of real nodes: scripts/load-test.sh builds and starts this program.
//
// One installation with its RAM files on /dev/shm, file locking on, and N murmurix processes
// (64 by default), each with its caller on a pseudo-terminal whose output goes into a terminal
// emulator.  Node 1 is the sysop with DEBUG on, so it sees every line of every room; nodes 2
// and 3 open their rooms and a third of the others join each, the rest stay in MAIN.
//
//   1. Load: every caller types a numbered line every second for --seconds.  Afterwards every
//      node must have shown every line of each other caller of its room, once, in the order
//      typed, and no line of another room.
//   2. Faults: the callers go on typing for --fault-seconds while --kills random callers
//      (never the sysop or a room owner) are killed with SIGKILL.  The others must go on as
//      before; of a killed caller's lines every node of its room must have shown the same
//      unbroken run from the first.
//   3. Clearing, without the sysop: every killed node's record must be cleared by the living
//      nodes within a few seconds of the kill, every living node of its room (and the sysop,
//      who sees all rooms) must have shown once that its caller lost the connection, a
//      whisper to it must be refused, and a new caller must be able to use the node again.
//   4. Every remaining caller quits; the node table must be empty.
//
// Every wait has a deadline.  The exit code is 0 when everything held, 1 otherwise (each
// fault is printed), 2 for a usage error.
#include <poll.h>
#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "support/board_installation.h"
#include "support/pty_node.h"
#include "support/vterm_screen.h"

namespace {

using namespace std::chrono_literals;
using mx::test::BoardInstallation;
using mx::test::PtyNode;
using mx::test::VtermScreen;
using Clock = std::chrono::steady_clock;

struct Settings {
    int nodes = 64;
    int seconds = 60;
    int faultSeconds = 20;
    int kills = 8;
    unsigned seed = 0;
};

struct Caller {
    int node = 0;
    std::string handle;
    int room = 0;  // 0 MAIN, else the owner's node
    std::unique_ptr<PtyNode> pty;
    int typed = 0;  // numbered lines typed so far
    bool killed = false;
    int typedAtKill = 0;
    Clock::time_point killedAt{};
    double clearedAfter = -1;  // seconds from the kill until its record was found cleared
    Clock::time_point nextLine{};
};

// A shown chat line "<handle>> n<node> s<seq> load", after an optional room prefix.
struct ShownLine {
    std::string handle;
    int node = 0;
    int seq = 0;
};

bool parseShown(const std::string& line, ShownLine& out) {
    size_t mark = line.find("> n");
    if (mark == std::string::npos || mark == 0) return false;  // own echo has no handle
    size_t end = line.size();
    if (end < 5 || line.compare(end - 5, 5, " load") != 0) return false;
    const char* p = line.c_str() + mark + 3;
    char* after = nullptr;
    long node = std::strtol(p, &after, 10);
    if (after == p || std::string_view(after, 2) != " s") return false;
    p = after + 2;
    long seq = std::strtol(p, &after, 10);
    if (after == p || std::string_view(after) != " load") return false;
    size_t from = 0;
    if (line[0] == '[') {  // "[<owner>'s room] " in front of a line of another room
        size_t close = line.find("] ");
        if (close == std::string::npos || close > mark) return false;
        from = close + 2;
    }
    out.handle = line.substr(from, mark - from);
    out.node = static_cast<int>(node);
    out.seq = static_cast<int>(seq);
    return true;
}

std::string lineText(int node, int seq) {
    char buffer[48];
    std::snprintf(buffer, sizeof buffer, "n%02d s%03d load", node, seq);
    return buffer;
}

double secondsSince(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class LoadRun {
public:
    explicit LoadRun(Settings settings) : settings_(settings), random_(settings.seed) {}

    int Run();

private:
    bool setUp();
    bool startNodes();
    bool openRooms();
    void chat(int seconds, const std::vector<std::pair<Clock::time_point, int>>& kills);
    bool settle(const std::string& phase);
    void checkLines(const std::string& phase);
    /// Notes for each killed caller when its record was first found cleared.
    void noteCleared();
    bool checkKilledCleared();
    bool quitAll();

    void fail(const std::string& message) {
        if (failures_ < 30) std::printf("FAIL: %s\n", message.c_str());
        ++failures_;
    }
    void note(const std::string& message) {
        std::printf("load: %s\n", message.c_str());
        std::fflush(stdout);
    }
    std::vector<Caller*> alive() {
        std::vector<Caller*> list;
        for (Caller& c : callers_)
            if (!c.killed) list.push_back(&c);
        return list;
    }
    Caller& sysop() { return callers_[0]; }

    /// Takes in what the live nodes write, waiting at most `wait` for the first bytes.
    void pumpAll(std::chrono::milliseconds wait);
    /// Pumps until the condition holds; false when the time ran out.
    bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                   std::chrono::milliseconds checkEvery = 20ms);
    bool waitForText(Caller& c, const std::string& text, std::chrono::milliseconds timeout);

    Settings settings_;
    std::mt19937 random_;
    std::unique_ptr<BoardInstallation> board_;
    std::vector<Caller> callers_;
    int failures_ = 0;
};

void LoadRun::pumpAll(std::chrono::milliseconds wait) {
    std::vector<pollfd> fds;
    std::vector<Caller*> owners;
    for (Caller& c : callers_) {
        if (c.killed || !c.pty || c.pty->MasterFd() < 0) continue;
        fds.push_back({c.pty->MasterFd(), POLLIN, 0});
        owners.push_back(&c);
    }
    if (fds.empty()) return;
    int ready = poll(fds.data(), fds.size(), static_cast<int>(wait.count()));
    if (ready <= 0) return;
    for (size_t i = 0; i < fds.size(); ++i)
        if (fds[i].revents & (POLLIN | POLLHUP | POLLERR)) owners[i]->pty->Pump();
}

bool LoadRun::waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout,
                        std::chrono::milliseconds checkEvery) {
    auto deadline = Clock::now() + timeout;
    auto nextCheck = Clock::now();
    while (true) {
        if (Clock::now() >= nextCheck) {
            if (condition()) return true;
            nextCheck = Clock::now() + checkEvery;
        }
        if (Clock::now() >= deadline) return condition();
        pumpAll(20ms);
    }
}

bool LoadRun::waitForText(Caller& c, const std::string& text, std::chrono::milliseconds timeout) {
    return waitUntil([&] { return c.pty->Screen().Contains(text); }, timeout, 100ms);
}

bool LoadRun::setUp() {
    BoardInstallation::Options o;
    o.maxNodes = settings_.nodes;
    o.maxMsg = 4096;
    o.sysops = {"SAM SYSOP"};
    o.ramOnShm = true;
    board_ = std::make_unique<BoardInstallation>(o);
    if (!board_->Ready()) {
        fail("no installation: " + board_->Problem());
        return false;
    }
    board_->SetConfigLine(13, "ON");  // file locking
    callers_.resize(static_cast<size_t>(settings_.nodes));
    for (int n = 1; n <= settings_.nodes; ++n) {
        Caller& c = callers_[static_cast<size_t>(n - 1)];
        c.node = n;
        char handle[16], name[40];
        std::snprintf(handle, sizeof handle, "C%02d", n);
        std::snprintf(name, sizeof name, "CALLER NUMBER %02d", n);
        c.handle = n == 1 ? "Sam" : handle;
        const std::string realName = n == 1 ? "SAM SYSOP" : name;
        board_->AddUser(realName, c.handle, 'M');
        board_->AddCaller(n, realName);
        // Node 1 (the sysop) and a third of the others in MAIN; the rest in the rooms of
        // nodes 2 and 3, which open them.
        c.room = n % 3 == 1 ? 0 : (n % 3 == 2 ? 2 : 3);
        if (settings_.nodes < 3 && n > 1) c.room = 0;
    }
    note("installation in " + board_->Dir().path() + ", RAM files in " + board_->RamDir());
    return true;
}

bool LoadRun::startNodes() {
    auto start = Clock::now();
    auto atPrompt = [](const VtermScreen& s) { return s.Row(s.CursorRow()) == ">"; };
    // The first node makes the shared files; the others then start all at once.
    sysop().pty = board_->Start(1);
    if (!sysop().pty->WaitFor(atPrompt, 20s)) {
        fail("node 1 did not reach the chat prompt:\n" + sysop().pty->Screen().HistoryText());
        return false;
    }
    for (size_t i = 1; i < callers_.size(); ++i) callers_[i].pty = board_->Start(callers_[i].node);
    bool up = waitUntil(
        [&] {
            for (Caller& c : callers_)
                if (!atPrompt(c.pty->Screen())) return false;
            return true;
        },
        60s, 100ms);
    if (!up) {
        for (Caller& c : callers_)
            if (!atPrompt(c.pty->Screen()))
                fail("node " + std::to_string(c.node) +
                     " did not reach the chat prompt; it shows:\n" + c.pty->Screen().Text());
        return false;
    }
    char buffer[80];
    std::snprintf(buffer, sizeof buffer, "%d nodes in the chat after %.1f s", settings_.nodes,
                  secondsSince(start));
    note(buffer);
    return true;
}

bool LoadRun::openRooms() {
    sysop().pty->Type("/debug\r");
    for (Caller& c : callers_)
        if (c.room == c.node) c.pty->Type("/join\r");
    for (Caller& c : callers_) {
        if (c.room != c.node) continue;
        if (!waitForText(c, "You enter " + c.handle + "'s room.", 10s)) {
            fail(c.handle + " could not open its room:\n" + c.pty->Screen().Text());
            return false;
        }
    }
    for (Caller& c : callers_)
        if (c.room != 0 && c.room != c.node)
            c.pty->Type("/join " + callers_[static_cast<size_t>(c.room - 1)].handle + "\r");
    for (Caller& c : callers_) {
        if (c.room == 0 || c.room == c.node) continue;
        const std::string owner = callers_[static_cast<size_t>(c.room - 1)].handle;
        if (!waitForText(c, "You enter " + owner + "'s room.", 20s)) {
            fail(c.handle + " could not join " + owner + "'s room:\n" + c.pty->Screen().Text());
            return false;
        }
    }
    int inMain = 0;
    for (Caller& c : callers_) inMain += c.room == 0;
    note("rooms: " + std::to_string(inMain) + " callers in MAIN, the others in the rooms of " +
         callers_[1].handle + " and " + callers_[2].handle);
    return true;
}

// Each live caller types a numbered line every second, the callers spread evenly over the
// second; a caller listed in kills is killed at its time.
void LoadRun::chat(int seconds, const std::vector<std::pair<Clock::time_point, int>>& kills) {
    auto start = Clock::now();
    auto end = start + std::chrono::seconds(seconds);
    for (Caller& c : callers_)
        c.nextLine = start + std::chrono::milliseconds(1000 * (c.node - 1) / settings_.nodes);
    size_t nextKill = 0;
    int typedNow = 0;
    while (true) {
        auto now = Clock::now();
        while (nextKill < kills.size() && kills[nextKill].first <= now) {
            Caller& victim = callers_[static_cast<size_t>(kills[nextKill].second - 1)];
            ::kill(victim.pty->Pid(), SIGKILL);
            victim.killed = true;
            victim.killedAt = Clock::now();
            victim.typedAtKill = victim.typed;
            int code = victim.pty->WaitExit(2s).value_or(-1);
            if (code != 128 + SIGKILL) fail(victim.handle + " did not die of SIGKILL");
            note("killed " + victim.handle + " (node " + std::to_string(victim.node) +
                 ") after its line " + std::to_string(victim.typed));
            ++nextKill;
        }
        auto soonest = end;
        for (Caller& c : callers_) {
            if (c.killed) continue;
            if (c.nextLine <= now && c.nextLine < end) {
                c.pty->Type(lineText(c.node, c.typed) + "\r");
                ++c.typed;
                ++typedNow;
                c.nextLine += 1s;
            }
            if (c.nextLine < end) soonest = std::min(soonest, c.nextLine);
        }
        if (nextKill < kills.size()) soonest = std::min(soonest, kills[nextKill].first);
        noteCleared();
        if (soonest >= end && now >= end) break;
        auto wait = std::chrono::duration_cast<std::chrono::milliseconds>(soonest - Clock::now());
        pumpAll(std::clamp(wait, 0ms, 50ms));
    }
    note(std::to_string(typedNow) + " lines typed in " + std::to_string(seconds) + " s");
}

// The sysop, who sees every room, has shown the last line of every live caller: everything
// typed is in the ring.  Its broadcast then comes after all of it, so a node that shows the
// broadcast has handled every line before it.
bool LoadRun::settle(const std::string& phase) {
    auto start = Clock::now();
    bool seenAll = waitUntil(
        [&] {
            std::map<int, int> last;
            for (const std::string& line : sysop().pty->Screen().History()) {
                ShownLine shown;
                if (parseShown(line, shown))
                    last[shown.node] = std::max(last[shown.node], shown.seq + 1);
            }
            for (Caller* c : alive())
                if (c->typed > 0 && last[c->node] < c->typed) return false;
            return true;
        },
        30s, 250ms);
    if (!seenAll) {
        fail(phase + ": the sysop (DEBUG on) has not shown every caller's last line within 30 s");
        return false;
    }
    const std::string text = "end of " + phase;
    sysop().pty->Type("/broadcast " + text + "\r");
    const std::string shown = "*** Sysop broadcast: " + text;
    bool everywhere = waitUntil(
        [&] {
            for (Caller* c : alive())
                if (!c->pty->Screen().Contains(shown)) return false;
            return true;
        },
        30s, 250ms);
    if (!everywhere) {
        for (Caller* c : alive())
            if (!c->pty->Screen().Contains(shown))
                fail(phase + ": " + c->handle + " has not shown the broadcast within 30 s");
        return false;
    }
    char buffer[96];
    std::snprintf(buffer, sizeof buffer, "%s: every node caught up %.1f s after the last line",
                  phase.c_str(), secondsSince(start));
    note(buffer);
    return true;
}

void LoadRun::checkLines(const std::string& phase) {
    const int before = failures_;
    long checked = 0;
    // What each killed caller's lines looked like on the first node that showed them.
    std::map<int, int> killedRun;
    for (Caller* receiver : alive()) {
        std::map<int, std::vector<int>> seen;
        for (const std::string& line : receiver->pty->Screen().History()) {
            ShownLine shown;
            if (!parseShown(line, shown)) continue;
            if (shown.node < 1 || shown.node > settings_.nodes ||
                shown.handle != callers_[static_cast<size_t>(shown.node - 1)].handle) {
                fail(phase + ": " + receiver->handle + " shows \"" + line +
                     "\": not the handle of node " + std::to_string(shown.node));
                continue;
            }
            seen[shown.node].push_back(shown.seq);
        }
        const bool seesAll = receiver->node == 1;  // DEBUG on
        for (Caller& sender : callers_) {
            const std::vector<int>& got = seen[sender.node];
            checked += static_cast<long>(got.size());
            const bool expected = seesAll || (sender.room == receiver->room && &sender != receiver);
            const std::string pair = receiver->handle + " shows " + sender.handle;
            if (!expected) {
                if (!got.empty())
                    fail(phase + ": " + pair + "'s lines (" + std::to_string(got.size()) +
                         " of them), from another room");
                continue;
            }
            // An unbroken run from the first line: nothing lost, twice or out of order.
            for (size_t i = 0; i < got.size(); ++i) {
                if (got[i] != static_cast<int>(i)) {
                    fail(phase + ": " + pair + "'s line " + std::to_string(got[i]) +
                         " where line " + std::to_string(i) + " belongs");
                    break;
                }
            }
            int count = static_cast<int>(got.size());
            if (!sender.killed) {
                if (count != sender.typed)
                    fail(phase + ": " + pair + ": " + std::to_string(count) + " of " +
                         std::to_string(sender.typed) + " lines");
            } else {
                if (count > sender.typedAtKill)
                    fail(phase + ": " + pair + ": " + std::to_string(count) +
                         " lines, more than the " + std::to_string(sender.typedAtKill) + " typed");
                auto [it, first] = killedRun.emplace(sender.node, count);
                if (!first && it->second != count)
                    fail(phase + ": " + pair + ": " + std::to_string(count) +
                         " lines, another node showed " + std::to_string(it->second));
            }
        }
    }
    std::string killedNote;
    for (const auto& [node, count] : killedRun) {
        const Caller& c = callers_[static_cast<size_t>(node - 1)];
        killedNote += " " + c.handle + ": " + std::to_string(count) + " of " +
                      std::to_string(c.typedAtKill) + ";";
    }
    if (failures_ == before)
        note(phase + ": " + std::to_string(alive().size()) + " nodes showed " +
             std::to_string(checked) + " lines, each caller's complete and in order" +
             (killedNote.empty() ? "" : " (killed callers' lines shown:" + killedNote + ")"));
}

void LoadRun::noteCleared() {
    for (Caller& c : callers_)
        if (c.killed && c.clearedAfter < 0 && board_->Node(c.node).Active == 0)
            c.clearedAfter = secondsSince(c.killedAt);
}

bool LoadRun::checkKilledCleared() {
    Caller& sam = sysop();
    const std::string refused = "There is nobody in the chat by that handle or node number.";
    std::vector<Caller*> killed;
    for (Caller& c : callers_)
        if (c.killed) killed.push_back(&c);
    // Nobody clears them but the living nodes themselves.
    waitUntil(
        [&] {
            noteCleared();
            for (Caller* c : killed)
                if (c->clearedAfter < 0) return false;
            return true;
        },
        10s, 50ms);
    double slowest = 0;
    for (Caller* c : killed) {
        if (c->clearedAfter < 0)
            fail(c->handle + "'s record is still active " +
                 std::to_string(secondsSince(c->killedAt)) + " s after it was killed");
        else if (c->clearedAfter > 5)
            fail(c->handle + "'s record was cleared only " + std::to_string(c->clearedAfter) +
                 " s after it was killed");
        slowest = std::max(slowest, c->clearedAfter);
        // Every living node of its room was told, once; the sysop sees every room.
        const std::string notice = "* " + c->handle + " has lost the connection.";
        for (Caller* receiver : alive()) {
            const bool told = receiver->room == c->room || receiver == &sam;
            const int shown = receiver->pty->Screen().CountLines(notice);
            if (shown != (told ? 1 : 0))
                fail(receiver->handle + " shows \"" + notice + "\" " + std::to_string(shown) +
                     " times");
        }
    }
    // A whisper to a killed caller finds nobody.
    const int refusedBefore = sam.pty->Screen().CountLines(refused);
    for (Caller* c : killed) sam.pty->Type("/" + c->handle + " are you there?\r");
    if (!waitUntil(
            [&] {
                return sam.pty->Screen().CountLines(refused) >=
                       refusedBefore + static_cast<int>(killed.size());
            },
            10s, 100ms))
        fail("whispers to the killed callers were not all refused");
    char buffer[128];
    std::snprintf(buffer, sizeof buffer,
                  "the living nodes cleared the records of %zu killed nodes, the slowest %.2f s "
                  "after its kill",
                  killed.size(), slowest);
    note(buffer);

    // The node can be used again: a new caller on the first cleared node enters the chat.
    if (!killed.empty()) {
        Caller& again = *killed.front();
        const std::string entered = "* " + again.handle + " has entered the chat.";
        const int enteredBefore = sam.pty->Screen().CountLines(entered);
        again.pty = board_->Start(again.node);
        again.killed = false;
        again.typed = 0;
        again.room = 0;
        if (!waitUntil([&] { return sam.pty->Screen().CountLines(entered) > enteredBefore; }, 20s,
                       100ms)) {
            fail("a new caller on cleared node " + std::to_string(again.node) +
                 " was not announced:\n" + again.pty->Screen().Text());
            return false;
        }
        note("a new caller entered on cleared node " + std::to_string(again.node));
    }
    return true;
}

bool LoadRun::quitAll() {
    for (Caller* c : alive()) c->pty->Type("/q\r");
    bool ended = waitUntil(
        [&] {
            for (Caller* c : alive())
                if (c->pty->Running()) return false;
            return true;
        },
        30s, 100ms);
    for (Caller* c : alive()) {
        auto code = c->pty->WaitExit(0ms);
        if (!code)
            fail(c->handle + " did not end after /q");
        else if (*code != 0)
            fail(c->handle + " ended with exit code " + std::to_string(*code));
    }
    for (int n = 1; n <= settings_.nodes; ++n)
        if (board_->Node(n).Active != 0)
            fail("node " + std::to_string(n) + "'s record is still active after the end");
    if (ended) note("every caller quit");
    return ended;
}

int LoadRun::Run() {
    auto start = Clock::now();
    if (!VtermScreen::Available()) {
        fail("built without libvterm: the nodes' screens cannot be read");
        return 1;
    }
    note("seed " + std::to_string(settings_.seed));
    if (setUp() && startNodes() && openRooms()) {
        chat(settings_.seconds, {});
        if (settle("the load phase")) checkLines("the load phase");

        // The victims: never the sysop, never a room owner.
        std::vector<int> candidates;
        for (Caller& c : callers_)
            if (c.node != 1 && c.room != c.node) candidates.push_back(c.node);
        std::shuffle(candidates.begin(), candidates.end(), random_);
        const int kills = std::min<int>(settings_.kills, static_cast<int>(candidates.size()));
        std::vector<std::pair<Clock::time_point, int>> schedule;
        auto phaseStart = Clock::now();
        std::uniform_int_distribution<int> when(
            500, std::max(600, settings_.faultSeconds * 1000 * 2 / 3));
        for (int i = 0; i < kills; ++i)
            schedule.emplace_back(phaseStart + std::chrono::milliseconds(when(random_)),
                                  candidates[static_cast<size_t>(i)]);
        std::sort(schedule.begin(), schedule.end());
        if (failures_ == 0) {
            chat(settings_.faultSeconds, schedule);
            if (settle("the fault phase")) checkLines("the fault phase");
            if (failures_ == 0) checkKilledCleared();
        }
        quitAll();
    }
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%.1f s in all", secondsSince(start));
    note(buffer);
    if (failures_ > 0) {
        std::printf("load: FAILED with %d fault%s%s\n", failures_, failures_ == 1 ? "" : "s",
                    failures_ > 30 ? " (the first 30 shown)" : "");
        return 1;
    }
    std::printf("load: PASSED\n");
    return 0;
}

int usage(const char* message) {
    std::fprintf(stderr,
                 "%s\nusage: mx_load_driver [--nodes N] [--seconds S] [--fault-seconds S] "
                 "[--kills K] [--seed X]\n",
                 message);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Settings settings;
    settings.seed = static_cast<unsigned>(std::random_device{}());
    for (int i = 1; i < argc; ++i) {
        std::string option = argv[i];
        if (i + 1 >= argc) return usage(("missing value after " + option).c_str());
        char* end = nullptr;
        long value = std::strtol(argv[++i], &end, 10);
        if (*end != '\0' || value < 0)
            return usage(("not a number: " + std::string(argv[i])).c_str());
        if (option == "--nodes")
            settings.nodes = static_cast<int>(value);
        else if (option == "--seconds")
            settings.seconds = static_cast<int>(value);
        else if (option == "--fault-seconds")
            settings.faultSeconds = static_cast<int>(value);
        else if (option == "--kills")
            settings.kills = static_cast<int>(value);
        else if (option == "--seed")
            settings.seed = static_cast<unsigned>(value);
        else
            return usage(("unknown option " + option).c_str());
    }
    if (settings.nodes < 3 || settings.nodes > 255) return usage("--nodes must be 3 to 255");
    if (settings.seconds < 1) return usage("--seconds must be at least 1");
    return LoadRun(settings).Run();
}
