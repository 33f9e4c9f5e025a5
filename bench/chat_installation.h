#pragma once
// A real installation for real nodes, on /dev/shm: made by murmurix-setup from this tree, with
// a registered (returning) caller and a DOOR.SYS for every node, so that each node goes
// straight from start-up to the chat prompt.  Removed with everything in it at the end.
//
//   ChatInstallation inst(2);
//   auto a = inst.Start(1);                 // "BENCH CALLER 1", handle "Node1", on a pty
//   auto b = inst.Start(2, Transport::Telnet);   // on a TCP connection, MXPORT=socket:3
//   a->WaitForOutput(ChatInstallation::kPromptBytes, 0, 10s);
#include <memory>
#include <string>

#include "caller_terminal.h"

namespace mx::bench {

/// Where the programs of this build are: the build directory (MX_BINARY_DIR in the
/// environment, else the one this runner was built in) and the source tree.
std::string BinaryDir();
std::string SourceDir();

/// A directory of its own on /dev/shm (the system's temporary directory when there is no
/// /dev/shm), removed with its contents at the end.
class ScratchDir {
public:
    explicit ScratchDir(const std::string& prefix);
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::string& path() const { return path_; }
    void write(const std::string& relative, const std::string& bytes) const;

private:
    std::string path_;
};

/// How a node's caller is connected: its own pseudo-terminal (MXPORT=stdio), or a telnet
/// connection on loopback TCP that it inherits (MXPORT=socket:3).
enum class Transport { Pty, Telnet };

class ChatInstallation {
public:
    /// The bytes that end the chat prompt on the caller's terminal.
    static constexpr const char* kPromptBytes = "> ";

    /// `build`: the build directory whose program and text table the nodes use.
    explicit ChatInstallation(int nodes, const std::string& build = BinaryDir());

    std::unique_ptr<CallerTerminal> Start(int node, Transport transport = Transport::Pty) const;
    static std::string Handle(int node) { return "Node" + std::to_string(node); }
    const std::string& Path() const { return dir_.path(); }

private:
    ScratchDir dir_;
    std::string build_;
};

/// Runs a program with arguments and waits for it; its exit code (-1 when it could not run).
int RunProgram(const std::vector<std::string>& argv, bool quiet);

}  // namespace mx::bench
