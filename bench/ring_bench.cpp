// The message ring alone: writer processes append as fast as they can with Cfg.FileLocking on
// while two reader processes, each woken by inotify as a node is, read every message and check
// that none is lost, duplicated or out of its sender's order.  Beside it, the same records with
// raw pwrite/pread and no locks (a shared atomic counter hands out the slots instead).
// Every message carries the moment it was appended, so a reader measures append-to-read time.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/inotify.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <thread>

#include "benchmarks.h"
#include "files/codec.h"
#include "files/message_ring.h"
#include "files/shared_files.h"
#include "ring_flood.h"
#include "startup/error_trap.h"
#include "support/installation.h"
#include "util/strings.h"

namespace mx::bench {
namespace {

using namespace std::chrono;
using SteadyClock = steady_clock;
using test::Installation;
using test::TestNode;

constexpr int kReaders = 2;
constexpr int kMaxWriters = 64;
constexpr int kMaxMessages = 32000;
constexpr int16_t kRingRecords = 32000;       // more slots than messages: no reader is ever lapped
constexpr int32_t kSlots = kRingRecords - 2;  // records 2 .. MaxMsg-1
constexpr int kRecord = 128;

enum class Mode { Ring, Raw };
// Writers that only write, or that read the ring after each append as a node in the chat does
// (what they read is not checked; the two readers check).
enum class Writers { WriteOnly, ReadToo };

int64_t nowNs() {
    return duration_cast<nanoseconds>(SteadyClock::now().time_since_epoch()).count();
}

struct ReaderResult {
    int64_t received = 0, lost = 0, duplicated = 0, lastReadNs = 0;
    int failed = 0;
    char why[240] = {};
};

// Shared between the processes of one run (an anonymous shared mapping made before the forks).
struct Shared {
    int64_t goNs = 0;                 // when the writers start
    std::atomic<int64_t> claimed{0};  // raw mode: the next message number to take a slot
    int64_t writerDoneNs[kMaxWriters] = {};
    int writerFailed[kMaxWriters] = {};
    ReaderResult readers[kReaders];
    float latencyUs[kReaders][kMaxMessages];
};
static_assert(std::atomic<int64_t>::is_always_lock_free);

// The slot of message number k of a run whose first message went to `start`, wrapped as the
// ring wraps.
int32_t slotFor(int32_t start, int64_t k) {
    return static_cast<int32_t>(2 + (start - 2 + k) % kSlots);
}
int64_t offsetOf(int32_t slot) { return static_cast<int64_t>(slot - 1) * kRecord; }

std::string messageText(int writer, int seq) {
    char text[64];
    std::snprintf(text, sizeof text, "W%d %d %lld#", writer, seq, static_cast<long long>(nowNs()));
    return text;
}

// Writer and sequence number of a message; false for anything else (a slot not written yet).
bool parse(const std::string& text, int& writer, int& seq, int64_t& sentNs) {
    long long sent = 0;
    char end = 0;
    if (std::sscanf(text.c_str(), "W%d %d %lld%c", &writer, &seq, &sent, &end) != 4 || end != '#')
        return false;
    sentNs = sent;
    return true;
}

class Run {
public:
    /// rate 0: every writer appends as fast as it can; otherwise the writers together append
    /// `rate` messages a second, taking turns.
    Run(Mode mode, int writers, int messages, int rate, Writers kind = Writers::WriteOnly)
        : mode_(mode),
          writers_(writers),
          perWriter_(messages / writers),
          rate_(rate),
          writersRead_(kind == Writers::ReadToo) {
        void* p = mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                       -1, 0);
        if (p == MAP_FAILED) throw std::runtime_error("mmap failed");
        shared_ = new (p) Shared;
        total_ = perWriter_ * writers_;
    }
    ~Run() { munmap(shared_, sizeof(Shared)); }

    /// Runs writers and readers once; false (with why) when a process failed or ran out of time.
    bool Go(std::string& why);

    const Shared& shared() const { return *shared_; }
    int total() const { return total_; }
    int64_t goNs() const { return goNs_; }

private:
    int writer(const Installation& inst, int node, int ready, int go);
    // A paced writer waits for the moment of its i-th message.
    void pace(int node, int i) const;
    int reader(const Installation& inst, int node, int index, int ready);

    Mode mode_;
    int writers_, perWriter_, rate_, total_;
    bool writersRead_;
    Shared* shared_;
    int32_t start_ = kRingRecords - 4000;  // the run wraps past the end of the ring
    int64_t goNs_ = 0;
};

void Run::pace(int node, int i) const {
    if (rate_ == 0) return;
    const int64_t gap = 1000000000LL / rate_;
    const int64_t at = shared_->goNs + 1000000 + (node - 1) * gap + int64_t{i - 1} * writers_ * gap;
    timespec t{static_cast<time_t>(at / 1000000000), static_cast<long>(at % 1000000000)};
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

int Run::writer(const Installation& inst, int node, int ready, int go) {
    TestNode me(inst, node, "Writer " + Dec(node));
    char c;
    if (mode_ == Mode::Raw) {
        const int fd = open((inst.ramPath() + "MURMURIX.MSG").c_str(), O_RDWR);
        if (fd < 0) return 1;
        MessageRecord m;
        m.SenderNode = static_cast<int16_t>(node);
        m.SenderHandle = PadTo("Writer", 16);
        (void)!write(ready, "w", 1);
        (void)!read(go, &c, 1);
        for (int i = 1; i <= perWriter_; ++i) {
            pace(node, i);
            m.Text = PadTo(messageText(node, i), 80);
            const MessageBytes b = Encode(m);
            const int32_t slot = slotFor(start_, shared_->claimed.fetch_add(1));
            std::array<uint8_t, 4> head{};
            putI32(head, 0, slot + 1);
            if (pwrite(fd, b.data(), b.size(), offsetOf(slot)) != kRecord ||
                pwrite(fd, head.data(), head.size(), 0) != 4)
                return 1;
        }
        shared_->writerDoneNs[node - 1] = nowNs();
        close(fd);
        return 0;
    }
    bool done = false;
    int code = RunTrapped(me.s, [&](Session& s) {
        me.open();
        (void)!write(ready, "w", 1);
        (void)!read(go, &c, 1);
        for (int i = 1; i <= perWriter_; ++i) {
            pace(node, i);
            SendMessage(s, messageText(node, i), 0, 0);
            while (writersRead_ && s.ring.MessagePending() != 0) s.ring.ReadNextMessage();
        }
        done = true;
    });
    shared_->writerDoneNs[node - 1] = nowNs();
    return done && code == 0 ? 0 : 1;
}

int Run::reader(const Installation& inst, int node, int index, int ready) {
    ReaderResult& r = shared_->readers[index];
    auto fail = [&](const std::string& why) {
        r.failed = 1;
        std::snprintf(r.why, sizeof r.why, "reader %d: %s", index + 1, why.c_str());
        return 1;
    };
    TestNode me(inst, node, "Reader " + Dec(node));
    const std::string ring = inst.ramPath() + "MURMURIX.MSG";
    const int watch = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (watch < 0 || inotify_add_watch(watch, ring.c_str(), IN_MODIFY) < 0)
        return fail("no inotify");
    const int fd = open(ring.c_str(), O_RDONLY);
    if (fd < 0) return fail("cannot open the ring");

    std::vector<int> next(static_cast<size_t>(writers_) + 1, 1);
    auto take = [&](const std::string& text, int sender) -> bool {
        int w = 0, seq = 0;
        int64_t sent = 0;
        if (!parse(Trim(text), w, seq, sent) || w < 1 || w > writers_ || (sender && sender != w))
            return false;
        const int64_t now = nowNs();
        if (seq < next[w]) {
            ++r.duplicated;
        } else {
            r.lost += seq - next[w];
            next[w] = seq + 1;
        }
        if (r.received < kMaxMessages)
            shared_->latencyUs[index][r.received] = static_cast<float>((now - sent) / 1000.0);
        ++r.received;
        r.lastReadNs = now;
        return true;
    };
    auto wait = [&](int ms) {
        pollfd p{watch, POLLIN, 0};
        if (poll(&p, 1, ms) > 0) {
            alignas(inotify_event) char buffer[4096];
            while (read(watch, buffer, sizeof buffer) > 0) {
            }
        }
    };

    auto lastProgress = SteadyClock::now();
    auto stalled = [&] { return SteadyClock::now() - lastProgress > seconds(20); };
    int code = 0;
    if (mode_ == Mode::Raw) {
        (void)!write(ready, "r", 1);
        int64_t k = 0;
        while (k < total_) {
            MessageBytes b{};
            MessageRecord m;
            if (pread(fd, b.data(), b.size(), offsetOf(slotFor(start_, k))) == kRecord &&
                (m = DecodeMessage(b), take(m.Text, m.SenderNode))) {
                ++k;
                lastProgress = SteadyClock::now();
                continue;
            }
            if (stalled())
                return fail("nothing new for 20 s after " + std::to_string(k) + " messages");
            // A slot handed out but not written yet is looked at again at once.
            wait(shared_->claimed.load() > k ? 0 : 100);
        }
    } else {
        code = RunTrapped(me.s, [&](Session& s) {
            me.open();
            (void)!write(ready, "r", 1);
            while (r.received < total_) {
                if (s.ring.MessagePending() == 0) {
                    if (stalled()) throw RunError(99, "nothing new for 20 s");
                    wait(100);
                    continue;
                }
                MessageRecord m;
                m = *s.ring.ReadNextMessage();
                if (!take(m.Text, m.SenderNode))
                    throw RunError(98, "a record that no writer wrote: \"" + Trim(m.Text) + "\"");
                lastProgress = SteadyClock::now();
            }
            if (s.ring.MessagePending() != 0) throw RunError(97, "more messages than were sent");
        });
    }
    close(fd);
    close(watch);
    if (code != 0)
        return fail("ended with run-time error " + std::to_string(code) + " after " +
                    std::to_string(r.received) + " messages");
    return 0;
}

bool Run::Go(std::string& why) {
    Installation inst(Installation::Options{.maxNodes = static_cast<int16_t>(writers_ + kReaders),
                                            .maxMsg = kRingRecords});
    {
        // The ring made as the first node makes it, its head moved near the end.
        TestNode setup(inst, writers_ + kReaders);
        setup.open();
        std::array<uint8_t, 4> head{};
        putI32(head, 0, start_);
        setup.s.board.files.messages.WriteAt(0, head);
    }
    int ready[2], go[2];
    if (pipe(ready) != 0 || pipe(go) != 0) throw std::runtime_error("pipe failed");
    std::vector<pid_t> children;
    auto spawn = [&](auto body) {
        pid_t pid = fork();
        if (pid == 0) {
            close(ready[0]);
            close(go[1]);
            _exit(body());  // _exit: the installation belongs to the parent
        }
        if (pid < 0) throw std::runtime_error("fork failed");
        children.push_back(pid);
    };
    for (int r = 0; r < kReaders; ++r)
        spawn([&] { return reader(inst, writers_ + 1 + r, r, ready[1]); });
    for (int w = 1; w <= writers_; ++w) spawn([&] { return writer(inst, w, ready[1], go[0]); });
    close(ready[1]);
    close(go[0]);
    char c;
    int seen = 0;
    while (seen < writers_ + kReaders && read(ready[0], &c, 1) == 1) ++seen;
    close(ready[0]);
    goNs_ = shared_->goNs = nowNs();
    close(go[1]);  // everyone starts now

    bool ok = seen == writers_ + kReaders;
    if (!ok) why = "only " + std::to_string(seen) + " processes got ready";
    const auto deadline = SteadyClock::now() + seconds(120);
    for (pid_t pid : children) {
        int status = 0;
        while (waitpid(pid, &status, WNOHANG) == 0) {
            if (SteadyClock::now() > deadline) {
                for (pid_t p : children) kill(p, SIGKILL);
                waitpid(pid, &status, 0);
                ok = false;
                why = "a process was still running after 120 s";
                break;
            }
            std::this_thread::sleep_for(milliseconds(2));
        }
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            ok = false;
            if (why.empty()) why = "a process failed";
        }
    }
    for (const ReaderResult& r : shared_->readers)
        if (r.failed) why = r.why;
    return ok;
}

}  // namespace

namespace {

struct Measured {
    std::vector<double> latency[2], rate[2];  // [0] the ring, [1] raw pwrite/pread
    bool broken = false;
};

// One run in each mode; adds what it measured, or reports what went wrong.
void runBoth(Report& report, Measured& out, int writers, int messages, int rate) {
    for (Mode mode : {Mode::Ring, Mode::Raw}) {
        Run r(mode, writers, messages, rate);
        std::string why;
        const bool ok = r.Go(why);
        const std::string name = std::string(mode == Mode::Ring ? "ring" : "raw pwrite/pread") +
                                 ", " + std::to_string(writers) + " writers" +
                                 (rate ? ", paced" : "");
        for (const ReaderResult& rr : r.shared().readers) {
            if (rr.lost || rr.duplicated || rr.received != r.total()) {
                report.Failure(name + ": a reader got " + std::to_string(rr.received) + " of " +
                               std::to_string(r.total()) + " messages, " + std::to_string(rr.lost) +
                               " lost, " + std::to_string(rr.duplicated) + " duplicated");
                out.broken = true;
                return;
            }
        }
        if (!ok) {
            report.Failure(name + ": " + why);
            out.broken = true;
            return;
        }
        const int m = mode == Mode::Ring ? 0 : 1;
        int64_t lastWrite = 0;
        for (int w = 0; w < writers; ++w)
            lastWrite = std::max(lastWrite, r.shared().writerDoneNs[w]);
        out.rate[m].push_back(r.total() / ((lastWrite - r.goNs()) / 1e9));
        for (int k = 0; k < kReaders; ++k)
            for (int i = 0; i < std::min(r.total(), kMaxMessages); ++i)
                out.latency[m].push_back(r.shared().latencyUs[k][i]);
    }
}

}  // namespace

FloodResult RingFlood(int writers, int messages) {
    FloodResult out;
    Run r(Mode::Ring, writers, messages, 0, Writers::ReadToo);
    out.ok = r.Go(out.why);
    out.total = r.total();
    for (int k = 0; k < kReaders; ++k) {
        const ReaderResult& rr = r.shared().readers[k];
        out.received += rr.received;
        out.lost += rr.lost;
        out.duplicated += rr.duplicated;
        if (rr.received != r.total()) out.ok = false;
        out.readerRate[k] =
            rr.lastReadNs > r.goNs() ? rr.received / ((rr.lastReadNs - r.goNs()) / 1e9) : 0;
    }
    if (out.lost || out.duplicated) out.ok = false;
    return out;
}

int RingFloodMain(int writers, int messages) {
    if (writers < 1 || writers > kMaxWriters || messages < writers || messages > kMaxMessages) {
        std::fprintf(stderr, "mx_bench %s: 1 to %d writers, at most %d messages\n", kRingFlood,
                     kMaxWriters, kMaxMessages);
        return 2;
    }
    if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    const FloodResult r = RingFlood(writers, messages);
    std::printf("%s\n", FormatFlood(r).c_str());
    return 0;
}

void RingBench(Report& report, const Options& options) {
    // The throw-away installations go where a board keeps these files: on a RAM disk.
    if (access("/dev/shm", W_OK) == 0) setenv("TMPDIR", "/dev/shm", 1);
    // Latency is taken at a rate a very busy chat reaches, not in a flood, where it would only
    // measure how long the readers' backlog has grown.
    constexpr int kPacedRate = 2000;
    const int pacedMessages = options.quick ? 1000 : 2000;
    for (int writers : {1, 4, 16, 64}) {
        Measured flood, paced;
        for (int run = 1; run <= options.ringRuns && !flood.broken && !paced.broken; ++run) {
            Progress("ring: " + std::to_string(writers) + " writers, run " + std::to_string(run));
            runBoth(report, flood, writers, options.ringMessages, 0);
            if (!flood.broken) runBoth(report, paced, writers, pacedMessages, kPacedRate);
        }
        if (flood.broken || paced.broken) continue;
        const std::string who = std::to_string(writers) + (writers == 1 ? " writer" : " writers");
        const Summary thru = Summarize(flood.rate[0]);
        const bool target = writers == 64;
        report.Add({"ring throughput, " + who + ", flat out", "msg/s", thru,
                    "raw pwrite/pread, no locks", Summarize(flood.rate[1]),
                    target ? ">= 10000 msg/s" : "", target ? AtLeast(thru, 10000) : Verdict::None,
                    "ring-throughput-" + std::to_string(writers), true});
        report.Add({"ring append-to-read, " + who + ", 2000 msg/s", "us",
                    Summarize(paced.latency[0]), "raw pwrite/pread, no locks",
                    Summarize(paced.latency[1]), "", Verdict::None});
    }
    report.Note(
        "ring: Cfg.FileLocking on, two reader processes woken by inotify; every reader got every "
        "message once and in its sender's order (checked in every run)");
}

}  // namespace mx::bench
