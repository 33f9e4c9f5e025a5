#pragma once
// The telnet protocol of a socket caller, as a pure decoder: bytes from the wire in, the
// caller's data bytes out, with the replies the negotiation owes the peer collected for the
// port to send.  The server offers to echo and to suppress go-ahead, asks for binary in both
// directions and for the client's window size (NAWS), whose reports it keeps; every other
// option is refused.  Each option follows the rule that a
// request for the state an option is already in is not answered, so two sound ends never
// loop; a peer that keeps flipping an option gets no answers for it after a few.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

namespace telnet {
inline constexpr uint8_t kSE = 240, kNOP = 241, kSB = 250, kWILL = 251, kWONT = 252, kDO = 253,
                         kDONT = 254, kIAC = 255;
inline constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3, kWindowSize = 31;
}  // namespace telnet

class TelnetDecoder {
public:
    /// The server's opening negotiation; the options it names become pending requests.
    std::string Start();
    /// One byte from the wire; the data byte it carries, if any.
    std::optional<uint8_t> Feed(uint8_t byte);
    /// Replies owed to the peer since the last call.
    std::string TakeReplies();
    /// Both sides agreed that the server sends binary (a lone CR needs no NUL then).
    bool BinaryOut() const { return us_[telnet::kBinary] == Q::Yes; }
    bool BinaryIn() const { return him_[telnet::kBinary] == Q::Yes; }
    /// The state of an option on the server's side and on the peer's side (true = enabled).
    bool EnabledHere(uint8_t option) const { return us_[option] == Q::Yes; }
    bool EnabledThere(uint8_t option) const { return him_[option] == Q::Yes; }
    /// The client's window as its last NAWS report gave it; 0 when none came (or it said 0).
    int WindowRows() const { return rows_; }
    int WindowCols() const { return cols_; }

private:
    enum class Q : uint8_t { No, Yes, WantYes, WantNo };
    enum class State { Data, Iac, Option, Sub, SubIac };
    void negotiate(uint8_t command, uint8_t option);
    void reply(uint8_t command, uint8_t option);
    void subnegotiation();

    State state_ = State::Data;
    uint8_t command_ = 0;
    std::array<Q, 256> us_{};              // options the server performs
    std::array<Q, 256> him_{};             // options the peer performs
    std::array<uint8_t, 256> answered_{};  // replies sent per option
    std::string replies_;
    std::string sub_;  // the bytes of the subnegotiation under way (a few kept)
    int rows_ = 0, cols_ = 0;
};

/// The caller's bytes for the wire: 0xFF doubled; without binary, a CR that is not followed by
/// LF gets a NUL after it, as the network virtual terminal requires.
std::string TelnetEncode(std::string_view bytes, bool binary);

}  // namespace mx
