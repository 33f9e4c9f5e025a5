/*
 * Runs a program on a new pseudo-terminal and drives it from the master side. Bytes that Pump
 * reads pass through feed, which keeps them raw, updates the emulated screen and types the
 * emulator's answers back to the program. Output is taken in only during a call that pumps, so the
 * waiting methods are loops around Pump. The child's status is collected once, in reap, and from
 * then on exitCode_ tells that the program has ended.
 */
#include "support/pty_node.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <thread>

namespace mx::test {

namespace {

using Clock = std::chrono::steady_clock;

// Clamped at 0 because poll takes a negative timeout as a wait without end.
int remainingMs(Clock::time_point deadline) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
    return left > 0 ? static_cast<int>(left) : 0;
}

}  // namespace

PtyNode::PtyNode(Options options) : screen_(options.rows, options.cols, options.charset) {
    winsize size{};
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_col = static_cast<unsigned short>(options.cols);

    // Everything the child needs is prepared before the fork: after it only
    // async-signal-safe calls are made.
    std::vector<std::string> argStrings{options.program};
    argStrings.insert(argStrings.end(), options.args.begin(), options.args.end());
    // Pointers are taken only once argStrings is complete: a later insertion could move the
    // strings and leave argv dangling.
    std::vector<char*> argv;
    for (std::string& a : argStrings) argv.push_back(a.data());
    argv.push_back(nullptr);

    // Built as a map so that a later value replaces an earlier one: first the test's environment,
    // then TERM, then options.env, which can therefore change TERM too.
    std::map<std::string, std::string> env;
    for (char** e = environ; *e; ++e) {
        std::string entry(*e);
        size_t eq = entry.find('=');
        if (eq != std::string::npos) env[entry.substr(0, eq)] = entry.substr(eq + 1);
    }
    env["TERM"] = "xterm";
    for (const auto& [k, v] : options.env) env[k] = v;
    std::vector<std::string> envStrings;
    for (const auto& [k, v] : env) envStrings.push_back(k + "=" + v);
    std::vector<char*> envp;
    for (std::string& e : envStrings) envp.push_back(e.data());
    envp.push_back(nullptr);

    std::vector<std::pair<int, int>> inherit(options.inheritFds.begin(), options.inheritFds.end());
    const std::string stderrFile = options.stderrFile;

    // The child gets the terminal as its descriptors 0, 1 and 2 and as its controlling terminal,
    // with the window size already set when the program starts.
    pid_t pid = forkpty(&master_, nullptr, nullptr, &size);
    if (pid == 0) {
        // Each failed step before the program runs has its own code, which WaitExit then returns:
        // 126 for the directory, 124 for standard error, 125 for an inherited descriptor, 127 for
        // execve. _exit leaves the exit handlers and stdio buffers copied from the test process
        // alone.
        if (!options.cwd.empty() && chdir(options.cwd.c_str()) != 0) _exit(126);
        if (!stderrFile.empty()) {
            int fd = open(stderrFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
            if (fd < 0 || dup2(fd, 2) < 0) _exit(124);
        }
        for (const auto& [childFd, parentFd] : inherit) {
            // dup2 onto the same number does nothing and would leave close-on-exec set, so the
            // flag is cleared by hand. A real dup2 copy starts without it.
            if (childFd == parentFd) {
                int flags = fcntl(childFd, F_GETFD);
                if (flags < 0 || fcntl(childFd, F_SETFD, flags & ~FD_CLOEXEC) < 0) _exit(125);
            } else if (dup2(parentFd, childFd) < 0) {
                _exit(125);
            }
        }
        // There is no PATH search, and a relative program path is resolved from options.cwd, since
        // chdir has already run.
        execve(argv[0], argv.data(), envp.data());
        _exit(127);
    }
    pid_ = pid;
    // Programs started later must not hold this terminal open: its hang-up would go unseen.
    if (master_ >= 0) fcntl(master_, F_SETFD, FD_CLOEXEC);
}

PtyNode::~PtyNode() {
    if (pid_ > 0 && !exitCode_) {
        kill(pid_, SIGTERM);
        // 100 rounds of 10 ms give the program about a second to act on SIGTERM. After SIGKILL the
        // blocking reap waits for the end, so no zombie is left.
        for (int i = 0; i < 100 && !exitCode_; ++i) {
            reap(false);
            if (!exitCode_) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        if (!exitCode_) {
            kill(pid_, SIGKILL);
            reap(true);
        }
    }
    if (master_ >= 0) close(master_);
}

void PtyNode::HangUp() {
    if (master_ >= 0) close(master_);
    // With -1 Type does nothing, Pump only sleeps and the destructor does not close the descriptor
    // again.
    master_ = -1;
}

void PtyNode::Type(std::string_view bytes) {
    while (!bytes.empty() && master_ >= 0) {
        ssize_t n = write(master_, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // write may take only part of the bytes; the loop goes on with the rest.
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void PtyNode::TypeSlowly(std::string_view bytes, std::chrono::milliseconds gap) {
    for (char c : bytes) {
        Type(std::string_view(&c, 1));
        Pump(gap);
    }
}

void PtyNode::feed(std::string_view bytes) {
    output_.append(bytes);
    screen_.Feed(bytes);
    // The terminal's answers (cursor position reports) go back as a terminal sends them.
    std::string replies = screen_.TakeReplies();
    if (!replies.empty()) Type(replies);
}

void PtyNode::Pump(std::chrono::milliseconds wait) {
    if (master_ < 0) {  // hung up: nothing comes any more, but callers still wait
        std::this_thread::sleep_for(wait);
        return;
    }
    // With a wait of 0 poll returns at once, so the loop reads what is ready in pieces of up to
    // 4096 bytes and stops when nothing is left.
    auto deadline = Clock::now() + wait;
    while (true) {
        pollfd p{master_, POLLIN, 0};
        int ready = poll(&p, 1, remainingMs(deadline));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) return;
        char buffer[4096];
        ssize_t n = read(master_, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return;  // EIO: the program has closed the terminal
        feed(std::string_view(buffer, static_cast<size_t>(n)));
        // Keep taking what is there already, but do not wait past the deadline.
    }
}

bool PtyNode::WaitFor(const std::function<bool(const VtermScreen&)>& condition,
                      std::chrono::milliseconds timeout) {
    auto deadline = Clock::now() + timeout;
    while (true) {
        if (condition(screen_)) return true;
        if (Clock::now() >= deadline) return false;
        // Short slices let the condition and the program's end be checked often: with 500 ms left
        // it pumps for 20, with 7 left for 7, and with less than one left for 1.
        Pump(std::chrono::milliseconds(std::min(20, std::max(1, remainingMs(deadline)))));
        if (!Running()) {
            // The program may have written its last output after the previous Pump, so that is
            // taken in before the final verdict.
            Pump();
            return condition(screen_);
        }
    }
}

// Contains also searches lines that have scrolled off the top, but the text must lie within one
// line.
bool PtyNode::WaitForText(std::string_view text, std::chrono::milliseconds timeout) {
    std::string wanted(text);
    return WaitFor([&](const VtermScreen& s) { return s.Contains(wanted); }, timeout);
}

void PtyNode::reap(bool block) {
    // Once the status is collected the kernel may give the pid to another process, so it is not
    // waited for again.
    if (pid_ <= 0 || exitCode_) return;
    int status = 0;
    // With WNOHANG waitpid returns 0 while the child runs, and exitCode_ stays empty. An end by
    // SIGTERM (15) is stored as 143.
    pid_t r = waitpid(pid_, &status, block ? 0 : WNOHANG);
    if (r == pid_) {
        if (WIFEXITED(status))
            exitCode_ = WEXITSTATUS(status);
        else if (WIFSIGNALED(status))
            exitCode_ = 128 + WTERMSIG(status);
    }
}

bool PtyNode::Running() {
    reap(false);
    return pid_ > 0 && !exitCode_;
}

std::optional<int> PtyNode::WaitExit(std::chrono::milliseconds timeout) {
    // Pumping while waiting matters: a program whose output nobody reads can block on a full
    // terminal and never reach its exit.
    auto deadline = Clock::now() + timeout;
    while (Running() && Clock::now() < deadline) Pump(std::chrono::milliseconds(10));
    Pump();
    return exitCode_;
}

}  // namespace mx::test
