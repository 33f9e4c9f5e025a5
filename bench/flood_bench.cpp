// Many writers at once, as in a chat where everyone talks: 64 writers append as fast as they
// can and read everything the others write, while two readers take every message, and the
// figure is how many messages a second a reader receives.  Murmurix's writers and readers are
// the ring benchmark's (ring_flood.h: Sessions on a ring on /dev/shm, Cfg.FileLocking on);
// ngircd's are 64 raw clients in a channel writing to it and reading what it relays, and two
// more clients in it that only read.  Each reader checks that it got every message once and in
// each writer's order.  The runs of each kind take turns, in an order drawn anew each run;
// another build's ring (--against) runs in that build's runner.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "irc_server.h"
#include "relay.h"
#include "ring_flood.h"

namespace mx::bench {

// The line by which a runner hands its result to the runner that started it; ParseFlood reads it
// back. The reason stands last because it is free text and may hold spaces. Rates travel with one
// decimal.
std::string FormatFlood(const FloodResult& r) {
    char text[200];
    std::snprintf(text, sizeof text,
                  "ring-flood ok=%d total=%d received=%" PRId64 " lost=%" PRId64
                  " duplicated=%" PRId64 " rate1=%.1f rate2=%.1f why=",
                  r.ok ? 1 : 0, r.total, r.received, r.lost, r.duplicated, r.readerRate[0],
                  r.readerRate[1]);
    return text + r.why;
}

// Looks for the marker anywhere in the text, so output printed before it does no harm. Unless all
// seven figures can be read the result is empty, which the caller treats as a run without figures.
std::optional<FloodResult> ParseFlood(const std::string& text) {
    const size_t at = text.find("ring-flood ok=");
    if (at == std::string::npos) return std::nullopt;
    FloodResult r;
    int ok = 0;
    if (std::sscanf(text.c_str() + at,
                    "ring-flood ok=%d total=%d received=%" SCNd64 " lost=%" SCNd64
                    " duplicated=%" SCNd64 " rate1=%lf rate2=%lf",
                    &ok, &r.total, &r.received, &r.lost, &r.duplicated, &r.readerRate[0],
                    &r.readerRate[1]) != 7)
        return std::nullopt;
    r.ok = ok == 1;
    const size_t why = text.find(" why=", at);
    if (why != std::string::npos) {
        // Takes everything after the five characters of " why=" to the end of the text, then drops
        // the line end: "why=node 4 stopped" and a newline give "node 4 stopped".
        r.why = text.substr(why + 5);
        while (!r.why.empty() && (r.why.back() == '\n' || r.why.back() == '\r')) r.why.pop_back();
    }
    return r;
}

namespace {

using namespace std::chrono;

constexpr int kWriters = 64;
constexpr int kReaders = 2;

// Linux's monotonic clock is the same for all processes, so a time noted in a reader process can
// be subtracted from one noted in the parent.
int64_t nowNs() {
    return duration_cast<nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

// A build's runner started with --ring-flood; its line, or empty with why.
std::optional<FloodResult> floodIn(const std::string& program, int messages, std::string& why) {
    int out[2];
    if (pipe(out) != 0) throw std::runtime_error("pipe failed");
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        const std::string writers = std::to_string(kWriters), count = std::to_string(messages);
        execl(program.c_str(), program.c_str(), kRingFlood, writers.c_str(), count.c_str(),
              static_cast<char*>(nullptr));
        // Reached only when the program could not be started. _exit leaves the parent's exit
        // handlers and copied output buffers alone, and 127 then shows up in the reason.
        _exit(127);
    }
    // The parent's copy of the write end has to go, or the read loop below would never see the end
    // of the output.
    close(out[1]);
    std::string text;
    char buffer[512];
    ssize_t n;
    // Reads to the end before waiting for the child, which could otherwise block on a full pipe
    // while the parent waits for it. An interrupted read is tried again.
    while ((n = read(out[0], buffer, sizeof buffer)) > 0 || (n < 0 && errno == EINTR))
        if (n > 0) text.append(buffer, static_cast<size_t>(n));
    close(out[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    auto r = ParseFlood(text);
    // An exit status of -1 in the reason means that the runner did not exit by itself. A run that
    // failed but printed its figures is returned as it is, for the caller to judge.
    if (!r)
        why = program + " " + kRingFlood + " gave no figures (exit status " +
              std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + ")";
    return r;
}

// ngircd's side, the processes sharing this (an anonymous shared mapping made before forks).
struct IrcShared {
    int64_t goNs = 0;
    // Each reader process writes its own entry, and the parent adds them up after the readers have
    // ended. The reason is a plain array because a std::string's heap memory would be private to
    // the process that filled it.
    struct Reader {
        int64_t received = 0, lost = 0, duplicated = 0, lastReadNs = 0;
        int failed = 0;
        char why[160] = {};
    } readers[kReaders];
};

// Reads away whatever has arrived, without waiting.
void discard(int fd) {
    char buffer[1 << 16];
    pollfd p{fd, POLLIN, 0};
    // A closed connection stays readable, so the loop also has to stop on a read that returns 0.
    while (poll(&p, 1, 0) > 0 && (p.revents & POLLIN) && read(fd, buffer, sizeof buffer) > 0) {
    }
}

// Body of a writer's process: join, report ready, wait for the start, send, then stay until the
// readers have ended. A failed join exits with 1 and without a ready byte.
void writerProcess(int port, int writer, int perWriter, int ready, int go, int finish) {
    IrcClient c;
    if (!c.Join(port, "w" + std::to_string(writer), "#flood")) _exit(1);
    // The byte written is counted by awaitReady. The read after it gets no byte: it returns when
    // the parent closes the write end of go, which releases all writers together.
    char byte = 'w';
    (void)!write(ready, &byte, 1);
    (void)!read(go, &byte, 1);
    std::string line;
    for (int i = 1; i <= perWriter; ++i) {
        char text[96];
        // Writer 12's fifth message begins "W12 5". The reader takes these two numbers and checks
        // the order by them; numbering starts at 1, as its next table does.
        std::snprintf(text, sizeof text, "PRIVMSG #flood :W%d %d %" PRId64 "#\r\n", writer, i,
                      nowNs());
        c.Send(text);
        // Reads between sends, or what the other 63 writers say would pile up unread in this
        // client's socket.
        discard(c.Fd());
    }
    // In the channel until the readers are done, reading what it relays.
    pollfd p[2] = {{finish, POLLIN, 0}, {c.Fd(), POLLIN, 0}};
    while (poll(p, 2, -1) > 0 && !p[0].revents) discard(c.Fd());
    _exit(0);
}

// Body of a reader's process: it takes messages until the expected total is reached and keeps its
// counts in shared memory, where the parent finds them after the exit.
void readerProcess(IrcShared& shared, int port, int index, int writers, int perWriter, int ready) {
    IrcShared::Reader& r = shared.readers[index];
    // Does not return. The reason is cut to fit the array, and the exit status 1 makes the parent
    // fail the run.
    auto fail = [&](const std::string& why) {
        r.failed = 1;
        std::snprintf(r.why, sizeof r.why, "ngircd reader %d: %s", index + 1, why.c_str());
        _exit(1);
    };
    IrcClient c;
    if (!c.Join(port, "reader" + std::to_string(index + 1), "#flood")) fail("could not join");
    char byte = 'r';
    (void)!write(ready, &byte, 1);
    const int fd = c.Fd();
    const int64_t total = int64_t{writers} * perWriter;
    // The number expected next from each writer. Writers count from 1, so entry 0 is not used.
    std::vector<int> next(static_cast<size_t>(writers) + 1, 1);
    std::string pending;
    std::vector<char> buffer(1 << 16);
    auto lastProgress = SteadyClock::now();
    // Repeats count as received too. When messages are missing the total is normally not reached,
    // and the 20 s limit below ends the wait.
    while (r.received < total) {
        pollfd p{fd, POLLIN, 0};
        // Wakes every 100 ms in a silence to check the limit. Only a counted message moves
        // lastProgress, so a PING does not extend it.
        if (poll(&p, 1, 100) <= 0) {
            if (SteadyClock::now() - lastProgress > seconds(20))
                fail("nothing new for 20 s after " + std::to_string(r.received) + " messages");
            continue;
        }
        const ssize_t n = read(fd, buffer.data(), buffer.size());
        if (n <= 0) fail("the server closed the connection");
        // A read can end in the middle of a line. The tail stays in pending and is completed by
        // the next read.
        pending.append(buffer.data(), static_cast<size_t>(n));
        size_t start = 0, end;
        while ((end = pending.find("\r\n", start)) != std::string::npos) {
            const char* line = pending.c_str() + start;
            // Overwrites the carriage return, so the C string functions below stop at the end of
            // this line instead of running into the next.
            pending[end] = '\0';
            // Answered at once, as an IRC server drops a client that leaves its PING unanswered.
            if (std::strncmp(line, "PING ", 5) == 0) {
                c.SendLine("PONG " + std::string(line + 5));
            } else if (const char* text = std::strstr(line, " PRIVMSG #flood :W")) {
                int w = 0, seq = 0;
                // The 17 characters skipped are those before the W. The range check on w comes
                // before it is used as an index into next.
                if (std::sscanf(text + 17, "W%d %d", &w, &seq) == 2 && w >= 1 && w <= writers) {
                    // With 5 expected, message 7 adds 2 to lost and makes 8 the next; if 5 comes
                    // after all, it counts as duplicated and is not taken off lost. A change of
                    // order therefore fails the run as well.
                    if (seq < next[static_cast<size_t>(w)]) {
                        ++r.duplicated;
                    } else {
                        r.lost += seq - next[static_cast<size_t>(w)];
                        next[static_cast<size_t>(w)] = seq + 1;
                    }
                    ++r.received;
                    // Noted at each message, so the rate ends with the last one and not with the
                    // end of the process.
                    r.lastReadNs = nowNs();
                    lastProgress = SteadyClock::now();
                }
            }
            start = end + 2;
        }
        pending.erase(0, start);
    }
    _exit(0);
}

// Runs one flood against the server: readers join first, then the writers, then all writers start
// together. The readers are waited for before the writers are let go. Failures after the set-up
// come back in ok and why, those of mmap, pipe and fork as exceptions.
FloodResult ircFlood(int port, int messages) {
    FloodResult out;
    // Rounded down to whole messages per writer: 10000 asked for gives 156 each and a total of
    // 9984.
    const int perWriter = messages / kWriters;
    out.total = perWriter * kWriters;
    void* p =
        mmap(nullptr, sizeof(IrcShared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
    IrcShared& shared = *new (p) IrcShared;
    // ready carries one byte from each client to the parent. go and finish carry no data: closing
    // their write end is the signal, since the end of file reaches every process waiting on them.
    int ready[2], go[2], finish[2];
    if (pipe(ready) != 0 || pipe(go) != 0 || pipe(finish) != 0)
        throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    auto spawn = [&](auto body) {
        const pid_t pid = fork();
        if (pid == 0) {
            // A child that kept a write end of go or finish would hold back the end of file that
            // it and the others wait for.
            close(ready[0]);
            close(go[1]);
            close(finish[1]);
            body();
            _exit(0);
        }
        if (pid < 0) throw std::runtime_error("fork failed");
        children.push_back(pid);
    };
    int readyCount = 0;
    // Waits up to 15 s for each byte, not for all together. A client that could not join sends
    // none, and the parent's own write end keeps the pipe open, so the time limit is what notices
    // it.
    auto awaitReady = [&](int count) {
        char c;
        for (int seen = 0; seen < count; ++seen, ++readyCount) {
            pollfd pf{ready[0], POLLIN, 0};
            if (poll(&pf, 1, 15000) <= 0 || read(ready[0], &c, 1) != 1) return false;
        }
        return true;
    };
    bool ok = true;
    // Readers are started first, so they are in the channel before anything is written and take
    // the first places in children, on which the wait below relies.
    for (int k = 0; k < kReaders && ok; ++k) {
        spawn([&] { readerProcess(shared, port, k, kWriters, perWriter, ready[1]); });
        ok = awaitReady(1);
    }
    for (int w = 1; w <= kWriters && ok; ++w)
        spawn([&] { writerProcess(port, w, perWriter, ready[1], go[0], finish[0]); });
    ok = ok && awaitReady(kWriters);
    close(ready[0]);
    close(ready[1]);
    close(go[0]);
    // Taken before the close that starts the writers, so no message can be older than the start.
    const int64_t goNs = nowNs();
    close(go[1]);  // every writer starts now
    close(finish[0]);
    if (!ok)
        out.why = "only " + std::to_string(readyCount) + " of the " +
                  std::to_string(kWriters + kReaders) + " ngircd clients got ready";
    const auto deadline = SteadyClock::now() + seconds(120);
    for (size_t i = 0; i < children.size(); ++i) {
        const pid_t pid = children[i];
        // The first two children have been waited for by now. This close lets the writers leave
        // the channel; without it they would stay in their poll until the deadline.
        if (i == static_cast<size_t>(kReaders)) close(finish[1]);  // the readers are done
        int status = 0;
        // Asks without blocking, so that the deadline, one for all children together, can be
        // checked between the 2 ms sleeps.
        while (waitpid(pid, &status, WNOHANG) == 0) {
            // A false ok, from the start or from a client that failed, ends the run at once
            // instead of leaving the others to wait out the deadline.
            if (SteadyClock::now() > deadline || !ok) {
                for (pid_t c : children) kill(c, SIGKILL);
                waitpid(pid, &status, 0);
                if (ok) out.why = "an ngircd client was still running after 120 s";
                ok = false;
                break;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) ok = false;
    }
    // When the start broke off with no writer launched, the loop did not get to its close, so it
    // is made up for here.
    if (children.size() <= static_cast<size_t>(kReaders)) close(finish[1]);
    for (int k = 0; k < kReaders; ++k) {
        const IrcShared::Reader& r = shared.readers[k];
        out.received += r.received;
        out.lost += r.lost;
        out.duplicated += r.duplicated;
        // A reader's own reason replaces the more general one set above.
        if (r.failed) out.why = r.why;
        if (r.received != out.total) ok = false;
        // 9984 messages with the last one 0.5 s after the start give 19968 a second. A reader that
        // received nothing has lastReadNs 0 and gets rate 0.
        out.readerRate[k] = r.lastReadNs > goNs ? r.received / ((r.lastReadNs - goNs) / 1e9) : 0;
    }
    out.ok = ok && out.lost == 0 && out.duplicated == 0;
    if (!out.ok && out.why.empty()) out.why = "a reader did not get every message once, in order";
    munmap(p, sizeof(IrcShared));
    return out;
}

// One contender over all runs. Once broken it takes no further turns, and the rates of its earlier
// runs are not reported.
struct Kind {
    std::string name;
    std::vector<double> rates = {};  // each reader of each run
    std::string why = "";            // the first failure
    bool broken = false;
};

}  // namespace

void FloodBench(Report& report, const Options& options) {
    const int messages = options.floodMessages;
    Kind mine{"the ring"}, theirs{"the ring, nodes of " + options.againstName}, irc{"ngircd"};
    std::string againstProgram;
    if (!options.against.empty()) {
        againstProgram = options.against + "/bench/mx_bench";
        // Checked once before the runs, so a runner that is not there gives one clear reason and
        // the other kinds still take their turns.
        if (access(againstProgram.c_str(), X_OK) != 0) {
            theirs.broken = true;
            theirs.why = "no bench/mx_bench in " + options.againstName +
                         " (build its mx_bench target for this row)";
        }
    }
    IrcServer server;
    if (!server.Start()) {
        irc.broken = true;
        irc.why = server.Why();
    }
    std::vector<Kind*> kinds{&mine, &irc};
    if (!options.against.empty()) kinds.push_back(&theirs);
    std::mt19937 shuffle(64);
    for (int run = 1; run <= options.floodRuns; ++run) {
        Progress("flood: 64 writers, run " + std::to_string(run));
        // Only the pointers are shuffled, so comparing addresses below still tells the kinds
        // apart.
        std::shuffle(kinds.begin(), kinds.end(), shuffle);
        for (Kind* k : kinds) {
            if (k->broken) continue;
            std::optional<FloodResult> r;
            std::string why;
            // Both rings run in a runner started for the purpose, this build's through SelfPath(),
            // so they are measured alike; ngircd's clients are forked from this process.
            if (k == &irc)
                r = ircFlood(server.Port(), messages);
            else
                r = floodIn(k == &mine ? SelfPath() : againstProgram, messages, why);
            if (r && !r->ok) {
                // Received is the sum over both readers, hence twice the total: 9984 messages make
                // 19968 to receive.
                why = r->why + " (" + std::to_string(r->received) + " of " +
                      std::to_string(2 * r->total) + " received, " + std::to_string(r->lost) +
                      " lost, " + std::to_string(r->duplicated) + " duplicated)";
            }
            if (!r || !r->ok) {
                k->broken = true;
                k->why = why;
                continue;
            }
            k->rates.push_back(r->readerRate[0]);
            k->rates.push_back(r->readerRate[1]);
        }
    }
    // Only this build's own ring counts as a failure; for the other two a note says why they have
    // no figures.
    if (mine.broken) report.Failure("flood, the ring: " + mine.why);
    if (theirs.broken && !options.against.empty())
        report.Note("flood, the ring of " + options.againstName + ": not measured: " + theirs.why);
    if (irc.broken) report.Note("flood, ngircd: not measured: " + irc.why);
    if (mine.broken) return;
    const Summary value = Summarize(mine.rates);
    const bool ircOk = !irc.broken && !irc.rates.empty();
    const Summary base = ircOk ? Summarize(irc.rates) : Summary{};
    // The target is half of ngircd's median rate: at 40000 messages a second there, the ring needs
    // 20000.
    Row r{
        "64 writers flat out, each reading all: messages a second a reader receives "
        "(Cfg.FileLocking on)",
        "msg/s",
        value,
        std::string("ngircd: 64 clients in a channel writing to it, 2 more reading") +
            (ircOk ? "" : ": not measured"),
        base,
        ">= ngircd/2",
        ircOk ? AtLeast(value, base.p50 / 2) : Verdict::NotMeasured};
    r.higherIsBetter = true;
    report.Add(r);
    // A further baseline for the same measured value, so the name and unit stay empty.
    if (!theirs.broken && !theirs.rates.empty())
        report.Add({"", "", value, theirs.name, Summarize(theirs.rates)});
    report.Note("flood: " + std::to_string(options.floodRuns) + " runs of " +
                std::to_string(messages / kWriters * kWriters) +
                " messages from 64 writers, each reading all the others write, and 2 readers; a "
                "reader's rate is what it received "
                "over the time from the start to its last message; every reader got every "
                "message once and in its writer's order (checked in every run)");
}

}  // namespace mx::bench
