#include "irc_server.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

namespace mx::bench {

using namespace std::chrono;

namespace {

std::string fileText(const std::string& path) {
    std::ifstream in(path);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

}  // namespace

std::string IrcServer::Program() {
    const char* env = std::getenv("MX_NGIRCD");
    return env && *env ? env : "/usr/sbin/ngircd";
}

bool IrcServer::Installed() { return access(Program().c_str(), X_OK) == 0; }

bool IrcServer::Start() {
    if (!Installed()) {
        why_ = Program() + " is not installed (apt-get install ngircd)";
        return false;
    }
    // Another program may take the port between the kernel's offer and the server's bind:
    // a few attempts, each on a port offered anew.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const int port = FreeLoopbackPort();
        if (port != 0 && startOn(port)) return true;
    }
    return false;
}

bool IrcServer::startOn(int port) {
    dir_ = std::make_unique<ScratchDir>("mxircd");
    const std::string conf = dir_->path() + "/ngircd.conf";
    std::ostringstream c;
    c << "[Global]\n"
      << "Name = bench.irc\n"
      << "Info = benchmark baseline\n"
      << "Listen = 127.0.0.1\n"
      << "Ports = " << port << "\n"
      << "MotdPhrase = baseline\n"
      << "[Limits]\n"
      << "MaxConnectionsIP = 0\n"
      << "MaxJoins = 0\n"
      << "MaxPenaltyTime = 0\n"  // no flood throttle
      << "PingTimeout = 600\n"
      << "PongTimeout = 600\n"
      << "[Options]\n"
      << "DNS = no\n"
      << "Ident = no\n"
      << "PAM = no\n"
      << "IncludeDir = " << dir_->path() << "/conf.d\n";
    dir_->write("ngircd.conf", c.str());
    dir_->write("conf.d/.keep", "");
    const std::string log = dir_->path() + "/ngircd.log";
    const std::string program = Program();

    pid_t pid = fork();
    if (pid < 0) {
        why_ = "fork failed";
        return false;
    }
    if (pid == 0) {
        int out = open(log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out >= 0) {
            dup2(out, 1);
            dup2(out, 2);
        }
        int in = open("/dev/null", O_RDONLY);
        if (in >= 0) dup2(in, 0);
        execl(program.c_str(), program.c_str(), "--nodaemon", "--passive", "--config", conf.c_str(),
              static_cast<char*>(nullptr));
        _exit(127);
    }
    pid_ = pid;
    port_ = port;
    // Up when it accepts a connection; at most five seconds.
    for (int i = 0; i < 500; ++i) {
        int status = 0;
        if (waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            why_ = "ngircd ended at start: " + fileText(log);
            return false;
        }
        int fd = ConnectLoopback(port_);
        if (fd >= 0) {
            close(fd);
            return true;
        }
        std::this_thread::sleep_for(milliseconds(10));
    }
    why_ =
        "ngircd did not accept connections on port " + std::to_string(port_) + ": " + fileText(log);
    Stop();
    return false;
}

void IrcServer::Stop() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    for (int i = 0; i < 200; ++i) {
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

bool IrcClient::Join(int port, const std::string& nick, const std::string& channel) {
    if (!Connect(port)) return false;
    SendLine("NICK " + nick);
    SendLine("USER " + nick + " 0 * :" + nick);
    if (!WaitFor(" 001 ", 0, seconds(5))) return false;
    const size_t from = received_.size();
    SendLine("JOIN " + channel);
    return WaitFor(" 366 ", from, seconds(5)).has_value();
}

void IrcClient::SendLine(std::string_view line) {
    std::string bytes(line);
    bytes += "\r\n";
    Send(bytes);
}

void IrcClient::take(const char* bytes, size_t count) {
    received_.append(bytes, count);
    size_t ping;
    while ((ping = received_.find("PING :", answered_)) != std::string::npos) {
        const size_t end = received_.find("\r\n", ping);
        if (end == std::string::npos) break;
        SendLine("PONG :" + received_.substr(ping + 6, end - ping - 6));
        answered_ = end;
    }
}

}  // namespace mx::bench
