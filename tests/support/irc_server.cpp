/*
 * Runs an IRC server as a child process for a test, and gives the test a small blocking client to
 * talk to it. Start prepares a directory and picks ports, then startOn writes the configuration,
 * forks, and polls the port until it accepts a connection; Restart goes through startOn again with
 * the kept port, directory and throttle. pid_ is positive only while a child is still to be waited
 * for, which is what Stop and the destructor rely on. The client gathers everything it reads in
 * one growing buffer, and its waits search that buffer by offset.
 */
#include "support/irc_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <sstream>
#include <thread>

#include "support/irc_server_kinds.h"
#include "support/loopback.h"

namespace mx::test {

using namespace std::chrono;

std::string IrcServer::Program() { return IrcServerProgram(ChosenIrcServerKind()); }

bool IrcServer::Installed() { return access(Program().c_str(), X_OK) == 0; }

// Empty until a start has made the directory. The path is given whether or not a certificate was
// made there.
std::string IrcServer::CertFile() const { return dir_ ? dir_->file("cert.pem") : std::string(); }

// Runs openssl through the shell, with both output streams sent to openssl.log, so that a failure
// can be explained in why_. The certificate names the address as well as localhost, so a client
// may check either.
bool IrcServer::makeCertificate() {
    const std::string command =
        "openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj "
        "/CN=localhost -addext subjectAltName=IP:127.0.0.1,DNS:localhost"
        " -keyout '" +
        dir_->file("key.pem") + "' -out '" + dir_->file("cert.pem") + "' >'" +
        dir_->file("openssl.log") + "' 2>&1";
    if (std::system(command.c_str()) == 0) return true;
    why_ = "openssl could not make a certificate: " + dir_->read("openssl.log");
    return false;
}

bool IrcServer::Start(bool tls, Throttle throttle) {
    throttle_ = throttle;
    if (!Installed()) {
        why_ = Program() + " is not installed";
        return false;
    }
    dir_ = std::make_unique<TempDir>();
    if (tls) {
        if (!makeCertificate()) return false;
        // Chosen once and kept for all attempts below and for Restart; only the plain port changes
        // between attempts.
        tlsPort_ = FreeLoopbackPort();
    }
    // Another program may take the port between the kernel's offer and the server's bind.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackPort();
        // Port 0 means none could be had, and uses up an attempt. A server that loses its port
        // ends at once, which startOn reports as false, so the next round tries another port.
        if (port != 0 && startOn(port)) return true;
    }
    return false;
}

bool IrcServer::Restart() { return startOn(port_); }

std::vector<std::string> IrcServer::ngircdCommand(int port) {
    std::ostringstream c;
    // The limits are ngircd's defaults unless the throttle is off.
    c << "[Global]\n"
      << "Name = test.irc\n"
      << "Info = murmurix test network\n"
      << "Listen = 127.0.0.1\n"
      << "Ports = " << port << "\n"
      << "MotdPhrase = test network\n";
    if (throttle_ == Throttle::Off)
        c << "[Limits]\n"
          << "MaxConnectionsIP = 0\n"
          << "MaxJoins = 0\n"
          << "MaxPenaltyTime = 0\n"
          << "PingTimeout = 600\n"
          << "PongTimeout = 600\n";
    c << "[Options]\n"
      << "DNS = no\n"
      << "Ident = no\n"
      << "PAM = no\n"
      << "IncludeDir = " << dir_->path() << "/conf.d\n";
    // A tlsPort_ of 0 leaves the section out, so the certificate files are named only when Start
    // made them.
    if (tlsPort_ != 0)
        c << "[SSL]\n"
          << "CertFile = " << dir_->file("cert.pem") << "\n"
          << "KeyFile = " << dir_->file("key.pem") << "\n"
          << "Ports = " << tlsPort_ << "\n";
    dir_->write("ngircd.conf", c.str());
    dir_->write("conf.d/.keep", "");
    return {IrcServerProgram(IrcServerKind::Ngircd), "--nodaemon", "--passive", "--config",
            dir_->file("ngircd.conf")};
}

// Starts the server on the given port and returns once it accepts connections. On false no child
// is left running, and why_ tells the reason.
bool IrcServer::startOn(int port) {
    if (!dir_) dir_ = std::make_unique<TempDir>();
    const IrcServerKind kind = ChosenIrcServerKind();
    const std::string name = IrcServerName(kind);
    std::vector<std::string> argv =
        kind == IrcServerKind::Ngircd
            ? ngircdCommand(port)
            : PrepareIrcServer(kind, {dir_.get(), port, tlsPort_, throttle_ == Throttle::Off},
                               why_);
    if (argv.empty()) return false;
    // execv wants a null-terminated array of mutable pointers. They point into argv's strings, so
    // argv must stay unchanged until the exec.
    std::vector<char*> args;
    for (std::string& a : argv) args.push_back(a.data());
    args.push_back(nullptr);
    const std::string log = dir_->file(name + ".log");

    pid_t pid = fork();
    if (pid < 0) {
        why_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        // Appending keeps the output of earlier attempts and of the run before a Restart in the
        // same log.
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        DropRootForIrcServer(kind);
        execv(args[0], args.data());
        // Reached only when execv fails. _exit skips the exit handlers and destructors copied from
        // the parent, which could otherwise remove its temporary directory.
        _exit(127);
    }
    pid_ = pid;
    port_ = port;
    // Up when it accepts a connection; at most ten seconds.
    const auto deadline = steady_clock::now() + seconds(10);
    while (steady_clock::now() < deadline) {
        int status = 0;
        // Checked before connecting, so an early end is reported at once and not after ten
        // seconds. This waitpid also reaps the child, and clearing pid_ keeps Stop from signalling
        // a number the system may have given to another process.
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = name + " ended at start: " + dir_->read(name + ".log");
            return false;
        }
        int fd = ConnectLoopback(port_);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    why_ = name + " did not accept connections on port " + std::to_string(port_) + ": " +
           dir_->read(name + ".log");
    Stop();
    return false;
}

// Asks with SIGTERM, polls up to five seconds, then kills and waits without a limit, so no zombie
// stays behind. Without a child it does nothing, so a second call is harmless.
void IrcServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    const auto deadline = steady_clock::now() + seconds(5);
    while (steady_clock::now() < deadline) {
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    kill(pid_, SIGKILL);
    waitpid(pid_, &status, 0);
    pid_ = -1;
}

IrcServer::~IrcServer() { Stop(); }

IrcPeer::~IrcPeer() {
    if (fd_ >= 0) close(fd_);
}

bool IrcPeer::Join(int port, const std::string& nick, const std::string& channel) {
    fd_ = ConnectLoopback(port);
    if (fd_ < 0) return false;
    Send("NICK " + nick);
    Send("USER " + nick + " 0 * :" + nick);
    if (!WaitFor(" 001 ", seconds(10))) return false;
    // The reply to JOIN is searched only from here on, so nothing received during registration can
    // pass for it. Numeric 001 is the welcome; 366 ends the channel's name list, which shows that
    // the join is complete.
    const size_t from = received_.size();
    Send("JOIN " + channel);
    return WaitFor(" 366 ", seconds(10), from);
}

void IrcPeer::Send(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    std::string_view rest(bytes);
    // A write may take only part of the line, so the rest is sent again. Errors other than an
    // interrupted call end the loop silently; a caller notices them when an expected answer does
    // not arrive.
    while (!rest.empty() && fd_ >= 0) {
        ssize_t n = write(fd_, rest.data(), rest.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return;
        }
        rest.remove_prefix(static_cast<size_t>(n));
    }
}

void IrcPeer::Say(std::string_view channel, std::string_view text) {
    Send("PRIVMSG " + std::string(channel) + " :" + std::string(text));
}

// One poll and at most one read. False means the connection is closed or failed; a timeout or an
// interrupted call gives true with nothing added, so callers keep their own deadline or compare
// sizes.
bool IrcPeer::readOnce(int waitMs) {
    if (fd_ < 0) return false;
    pollfd p{fd_, POLLIN, 0};
    int ready = poll(&p, 1, waitMs);
    if (ready <= 0) return ready == 0 || errno == EINTR;
    char buffer[8192];
    ssize_t n = read(fd_, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) return true;
    if (n <= 0) return false;
    received_.append(buffer, static_cast<size_t>(n));
    // The server's keep-alive is answered, as every client does.
    size_t ping;
    while ((ping = received_.find("PING :", answered_)) != std::string::npos) {
        const size_t end = received_.find("\r\n", ping);
        // The line is still incomplete. answered_ stays put, so the next read finds the same PING
        // again with more of its text. For "PING :abc" at offset 100, the end is 109 and the token
        // has 109 - 100 - 6 = 3 characters.
        if (end == std::string::npos) break;
        Send("PONG :" + received_.substr(ping + 6, end - ping - 6));
        answered_ = end;
    }
    return true;
}

bool IrcPeer::WaitFor(std::string_view text, milliseconds timeout, size_t from) {
    const auto deadline = steady_clock::now() + timeout;
    while (true) {
        if (received_.find(text, from) != std::string::npos) return true;
        const auto now = steady_clock::now();
        if (now >= deadline) return false;
        // The cast rounds down, so with 0.4 ms left it gives 0 and poll would return at once, over
        // and over. Adding 1 makes it sleep past the deadline instead.
        const int ms = static_cast<int>(duration_cast<milliseconds>(deadline - now).count()) + 1;
        if (!readOnce(ms)) return received_.find(text, from) != std::string::npos;
    }
}

void IrcPeer::Drain() {
    while (true) {
        const size_t size = received_.size();
        // A timeout returns true but adds nothing, so an unchanged size means that nothing more is
        // waiting.
        if (!readOnce(0) || received_.size() == size) return;
    }
}

int IrcPeer::Count(std::string_view text) const {
    int n = 0;
    // Moves on by one character, so overlapping matches count: "aa" occurs twice in "aaa".
    for (size_t at = received_.find(text); at != std::string::npos;
         at = received_.find(text, at + 1))
        ++n;
    return n;
}

}  // namespace mx::test
