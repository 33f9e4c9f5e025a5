/*
 * Runs a child program with pipes on its standard streams and splits what it writes into requests
 * and transcript. Bytes go from readSome into buffer_, and NextRequest takes whole lines from
 * there. Wait keeps that reading going until the child has ended, then stores its exit code.
 */
#include "web/story_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace mx::test {

StoryProcess::StoryProcess(const std::vector<std::string>& argv,
                           const std::map<std::string, std::string>& env) {
    int toChild[2], fromChild[2];
    // On failure pid_, in_ and out_ stay -1, so NextRequest returns nothing and Wait returns -1.
    // The child's dup2 copies lose the close-on-exec flag, so only they outlive execvp.
    if (::pipe2(toChild, O_CLOEXEC) != 0 || ::pipe2(fromChild, O_CLOEXEC) != 0) return;
    pid_ = ::fork();
    if (pid_ == 0) {
        ::dup2(toChild[0], 0);
        ::dup2(fromChild[1], 1);
        ::dup2(fromChild[1], 2);
        for (const auto& [name, value] : env) ::setenv(name.c_str(), value.c_str(), 1);
        std::vector<char*> args;
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        // Standard error is already the pipe, so this message ends up in the transcript.
        std::fprintf(stderr, "cannot run %s: %s\n", args[0], std::strerror(errno));
        ::_exit(127);
    }
    ::close(toChild[0]);
    ::close(fromChild[1]);
    in_ = toChild[1];
    out_ = fromChild[0];
}

StoryProcess::~StoryProcess() {
    // Once exit_ is set the child has been reaped, and its process number may belong to another
    // process.
    if (pid_ > 0 && !exit_) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (in_ >= 0) ::close(in_);
    if (out_ >= 0) ::close(out_);
}

// False means either time-out or end of output; only the end sets out_ to -1, which is how
// NextRequest tells them apart.
bool StoryProcess::readSome(std::chrono::milliseconds timeout) {
    if (out_ < 0) return false;
    pollfd p{out_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(timeout.count())) <= 0) return false;
    char chunk[4096];
    const ssize_t n = ::read(out_, chunk, sizeof chunk);
    if (n <= 0) {
        ::close(out_);
        out_ = -1;
        return false;
    }
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
}

std::optional<std::string> StoryProcess::NextRequest(std::chrono::milliseconds timeout) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    for (;;) {
        // Buffered lines are served before the time is checked, so a request already read is
        // returned even with a time-out of 0.
        for (size_t nl; (nl = buffer_.find('\n')) != std::string::npos;) {
            std::string line = buffer_.substr(0, nl);
            buffer_.erase(0, nl + 1);
            if (line.rfind("@do ", 0) == 0) return line.substr(4);
            transcript_ += line + "\n";
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            end - std::chrono::steady_clock::now());
        if (left.count() <= 0 || out_ < 0) return std::nullopt;
        if (!readSome(left) && out_ < 0) {
            // A last line without a newline goes to the transcript, even if it starts like a
            // request.
            transcript_ += buffer_;
            buffer_.clear();
            return std::nullopt;
        }
    }
}

void StoryProcess::Answer(const std::string& line) {
    const std::string text = line + "\n";
    if (in_ >= 0 && ::write(in_, text.data(), text.size()) < 0) {
        ::close(in_);
        in_ = -1;
    }
}

int StoryProcess::Wait(std::chrono::milliseconds timeout) {
    if (pid_ <= 0) return -1;
    const auto end = std::chrono::steady_clock::now() + timeout;
    // Reading goes on while waiting, since a full pipe would block the child, and late requests
    // are answered so that it does not wait for a reply.
    while (!exit_) {
        while (NextRequest(std::chrono::milliseconds(50))) Answer("fail the test has ended");
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            // A child ended by a signal gives 128 plus its number, so SIGKILL (9) gives 137.
            exit_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            break;
        }
        if (std::chrono::steady_clock::now() >= end) return -1;
    }
    while (readSome(std::chrono::milliseconds(0))) {
    }
    transcript_ += buffer_;
    buffer_.clear();
    return *exit_;
}

}  // namespace mx::test
