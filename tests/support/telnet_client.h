#pragma once
// The client's side of telnet, as a pure decoder: bytes from the server in, data bytes out,
// with the answers a usual client gives collected for the caller to send.  It lets the server
// echo and suppress go-ahead and agrees to binary both ways; every other option is refused.
// A request for the state an option is already in gets no answer, so the two ends never loop.
// TelnetCaller (the tests' client) and the benchmark's telnet terminal both decode with it.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace mx::test {

class TelnetClient {
public:
    /// One byte from the server; the data byte it carries, if any.
    std::optional<uint8_t> Feed(uint8_t byte);
    /// Answers owed to the server since the last call.
    std::string TakeReplies();

    /// The commands received, in order: (WILL/WONT/DO/DONT, option).
    const std::vector<std::pair<uint8_t, uint8_t>>& Commands() const { return commands_; }
    bool Received(uint8_t command, uint8_t option) const;

private:
    void answer(uint8_t command, uint8_t option);

    enum class State { Data, Iac, Option, Sub, SubIac } state_ = State::Data;
    uint8_t command_ = 0;
    bool serverDoes_[256] = {};  // options the server performs (it said WILL, we said DO)
    bool clientDoes_[256] = {};  // options this client performs
    std::vector<std::pair<uint8_t, uint8_t>> commands_;
    std::string replies_;
};

}  // namespace mx::test
