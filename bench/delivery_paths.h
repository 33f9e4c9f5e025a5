#pragma once
// The ways a line goes from one caller to another that the delivery benchmark times side by
// side, each set up once and then asked for one line at a time:
//
//   delivery-tcp           Murmurix: Enter on node A to the whole line on node B, the callers
//                          on telnet connections (MXPORT=socket:3), shared files on /dev/shm
//   delivery-pty           the same with the callers on pseudo-terminals (MXPORT=stdio)
//   relay-one-process      TCP client -> one relay process -> TCP client (a chat server's shape)
//   relay-two-process      TCP client -> process -> Unix socket -> process -> TCP client (one
//                          process per caller: the floor of Murmurix's shape)
//   relay-two-process-pty  the same two processes, each on its caller's pseudo-terminal
//   unix-ping              a line to a second process over a Unix socket and back
//   ngircd                 Debian's IRC server, two raw clients in one channel, throttle off
#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "chat_installation.h"

namespace mx::bench {

namespace path {
inline constexpr const char* kDeliveryTcp = "delivery-tcp";
inline constexpr const char* kDeliveryPty = "delivery-pty";
inline constexpr const char* kRelayOne = "relay-one-process";
inline constexpr const char* kRelayTwo = "relay-two-process";
inline constexpr const char* kRelayTwoPty = "relay-two-process-pty";
inline constexpr const char* kUnixPing = "unix-ping";
inline constexpr const char* kNgircd = "ngircd";
}  // namespace path

/// Every path above, in the order the report shows them.
const std::vector<std::string>& DeliveryPathNames();

class DeliveryPath {
public:
    explicit DeliveryPath(std::string name) : name_(std::move(name)) {}
    virtual ~DeliveryPath() = default;
    const std::string& Name() const { return name_; }

    /// Sends `text` from one end and waits for it whole at the other: the microseconds from
    /// the send (Enter) to the read that completed it, or empty when it did not come within
    /// 2 s.  Throws std::runtime_error when the path broke (a node that stopped echoing).
    virtual std::optional<double> Deliver(const std::string& text) = 0;
    /// The processes that carry a line, for the CPU a message costs.
    virtual std::vector<pid_t> Pids() const = 0;
    /// CPU seconds (schedstat) the carrying processes spent between each send and the moment
    /// both ends were quiet again, summed over the run; the part of their CPU that Enter
    /// caused.  Negative where the path does not take it apart.
    virtual double SendCpuSeconds() const { return -1; }
    /// After the run: what the far end showed that is wrong, or "".
    virtual std::string Check(int /*delivered*/) const { return ""; }

private:
    std::string name_;
};

/// Sets up the named path (a name from DeliveryPathNames()).  Murmurix's nodes come from
/// `build`.  Throws std::runtime_error with the reason when the path cannot be set up (ngircd
/// missing, a node that did not reach its prompt).
std::unique_ptr<DeliveryPath> MakeDeliveryPath(const std::string& name,
                                               const std::string& build = BinaryDir());

}  // namespace mx::bench
