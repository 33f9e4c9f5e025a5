#include "chat_installation.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "files/rooms_users.h"
#include "util/strings.h"

namespace mx::bench {

std::string BinaryDir() {
    // Absolute: nodes are started in their own working directories.
    const char* env = std::getenv("MX_BINARY_DIR");
    return std::filesystem::absolute(env && *env ? env : MX_BINARY_DIR).string();
}

std::string SourceDir() { return MX_SOURCE_DIR; }

ScratchDir::ScratchDir(const std::string& prefix) {
    std::string base = std::filesystem::is_directory("/dev/shm")
                           ? std::string("/dev/shm")
                           : std::filesystem::temp_directory_path().string();
    std::string pattern = base + "/" + prefix + ".XXXXXX";
    if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot create a directory in " + base);
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

void ScratchDir::write(const std::string& relative, const std::string& bytes) const {
    const std::filesystem::path p = path_ + "/" + relative;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) throw std::runtime_error("cannot write " + p.string());
}

int RunProgram(const std::vector<std::string>& argv, bool quiet) {
    std::vector<char*> args;
    std::vector<std::string> copy = argv;
    for (std::string& a : copy) args.push_back(a.data());
    args.push_back(nullptr);
    pid_t pid = fork();
    if (pid < 0) return -1;
    if (pid == 0) {
        if (quiet) {
            int null = open("/dev/null", O_WRONLY);
            if (null >= 0) dup2(null, 1);
        }
        execvp(args[0], args.data());
        _exit(127);
    }
    int status = 0;
    if (waitpid(pid, &status, 0) != pid) return -1;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

namespace {

std::string lines(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& l : list) out += l + "\r\n";
    return out;
}

std::string callerName(int node) { return "BENCH CALLER " + std::to_string(node); }

// A remote caller on COM1 with an hour left, ANSI colour, 25 lines a page.
std::string dropFile(int node) {
    return lines({"COM1:",
                  "38400",
                  "8",
                  std::to_string(node),
                  "38400",
                  "Y",
                  "Y",
                  "Y",
                  "Y",
                  callerName(node),
                  "Springfield",
                  "555-0100",
                  "555-0101",
                  "secret",
                  "10",
                  "0",
                  "12-01-2026",
                  "3600",
                  "60",
                  "GR",
                  "25",
                  "N",
                  "",
                  "N",
                  "",
                  "0",
                  "N",
                  "0",
                  "0",
                  "0",
                  "0"});
}

}  // namespace

ChatInstallation::ChatInstallation(int nodes, const std::string& build)
    : dir_("mxbench"), build_(build) {
    const std::string setup = SourceDir() + "/tools/murmurix-setup";
    if (RunProgram({setup, "--nodes", std::to_string(nodes), "--build", build_, dir_.path()},
                   true) != 0)
        throw std::runtime_error(setup + " could not make an installation in " + dir_.path());
    // The chat's keyboard time-out (the configuration's fifth line) an hour: a benchmark's
    // callers type seldom or never, and the bell a node sends some minutes after entry would
    // fall into a timed line's echo (and a reader that never types would be dropped).
    {
        const std::string path = dir_.path() + "/MURMURIX.CFG";
        std::ifstream in(path, std::ios::binary);
        std::string config, line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (n == 5) line = line.ends_with('\r') ? "3600\r" : "3600";
            config += line + "\n";
        }
        in.close();
        dir_.write("MURMURIX.CFG", config);
    }
    // Every caller has been here before: a user record each, so start-up goes to the chat.
    std::string users;
    for (int n = 1; n <= nodes; ++n) {
        UserRecord u;
        u.RealName = PadTo(callerName(n), 25);
        u.Handle = PadTo(Handle(n), 16);
        u.ActionsOn = 'Y';
        u.LastDate = "12-01-2026";
        u.Gender = n % 2 ? 'F' : 'M';
        u.Spare = std::string(11, ' ');
        const UserBytes b = Encode(u);
        users.append(b.begin(), b.end());
        dir_.write("NODE" + std::to_string(n) + "/DOOR.SYS", dropFile(n));
    }
    dir_.write("DATA/MURMURIX.USR", users);
}

std::unique_ptr<CallerTerminal> ChatInstallation::Start(int node, Transport transport) const {
    test::PtyNode::Options o;
    o.program = build_ + "/murmurix";
    o.cwd = dir_.path() + "/NODE" + std::to_string(node);
    // The benchmarks time delivery line after line from one caller, faster than the sending
    // rule lets a caller send: the rule is off, so the figures are the delivery path's own.
    o.env = {{"MXHOME", dir_.path()}, {"MXPORT", "stdio"}, {"MXLINERATE", "off"}};
    if (transport == Transport::Pty) return std::make_unique<CallerTerminal>(std::move(o));
    constexpr int kHandle = 3;
    o.env["MXPORT"] = "socket:" + std::to_string(kHandle);
    return CallerTerminal::OverTelnet(std::move(o), kHandle);
}

}  // namespace mx::bench
