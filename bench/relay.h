#pragma once
// The floors of delivery: programs that do nothing but copy a caller's bytes on, so that the
// time a line takes through them is the least any design of that shape can take.  One relay
// process between two TCP clients is the shape of a chat server; two relay processes joined
// by a Unix-domain socket, each holding one caller, is the shape of one process per caller.
//
//   RelayProcess one({a.server, a.server}, {b.server, b.server});      // a chat server's shape
//   RelayProcess left({a.server, a.server}, {pair[0], pair[0]});       // one process per caller
//   RelayProcess right({pair[1], pair[1]}, {b.server, b.server});
#include <sys/types.h>

#include <string>
#include <vector>

namespace mx::bench {

/// Where one side's bytes come from and go to (the same descriptor for a socket).
struct RelayEnd {
    int in = -1;
    int out = -1;
};

/// Copies what comes in on either end to the other, read by read, until an end closes.  Two
/// ends on the same descriptor make an echo.
void RunRelay(RelayEnd a, RelayEnd b);

/// A relay in a process of its own, forked from the runner; it keeps only the descriptors it
/// relays.  The runner's copies of them stay open until it closes them.
class RelayProcess {
public:
    RelayProcess(RelayEnd a, RelayEnd b);
    ~RelayProcess();
    RelayProcess(const RelayProcess&) = delete;
    RelayProcess& operator=(const RelayProcess&) = delete;
    pid_t Pid() const { return pid_; }

private:
    pid_t pid_ = -1;
};

/// The option that makes mx_bench a relay on its own terminal: raw mode on standard input,
/// "relay-ready" on standard output, then RunRelay between the terminal and descriptor FD.
inline constexpr const char* kRelayOnTerminal = "--relay-on-terminal";
int RelayOnTerminalMain(int fd);
/// This program, for starting it again as a relay on a pseudo-terminal.
std::string SelfPath();

}  // namespace mx::bench
