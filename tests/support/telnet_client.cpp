/*
 * Decodes a telnet stream one byte at a time and negotiates options as a client. Feed is a state
 * machine that returns data bytes and swallows commands; a completed option command is recorded
 * and passed to answer, which updates the two option tables and queues a reply. Nothing is sent
 * from here: the owner has to collect the queue with TakeReplies and write it to the server.
 */
#include "support/telnet_client.h"

namespace mx::test {

namespace {

constexpr uint8_t kSE = 240, kSB = 250, kWILL = 251, kWONT = 252, kDO = 253, kDONT = 254,
                  kIAC = 255;
constexpr uint8_t kBinary = 0, kEcho = 1, kSuppressGoAhead = 3;

}  // namespace

bool TelnetClient::Received(uint8_t command, uint8_t option) const {
    for (const auto& c : commands_)
        if (c.first == command && c.second == option) return true;
    return false;
}

std::string TelnetClient::TakeReplies() {
    std::string out;
    out.swap(replies_);
    return out;
}

void TelnetClient::answer(uint8_t command, uint8_t option) {
    auto reply = [&](uint8_t c) {
        replies_ += static_cast<char>(kIAC);
        replies_ += static_cast<char>(c);
        replies_ += static_cast<char>(option);
    };
    const bool wanted = option == kBinary || option == kEcho || option == kSuppressGoAhead;
    switch (command) {
        case kWILL:
            // A reply goes out only on a change or a refusal. The first WILL for echo gets DO, a
            // repeated one gets nothing; a refused option stays false, so each new WILL for it
            // gets DONT again.
            if (serverDoes_[option]) break;
            if (wanted) serverDoes_[option] = true;
            reply(wanted ? kDO : kDONT);
            break;
        case kWONT:
            if (!serverDoes_[option]) break;
            serverDoes_[option] = false;
            reply(kDONT);
            break;
        case kDO: {
            // Echo is left out here: the server may echo, but this client does not offer to.
            const bool agree = option == kBinary || option == kSuppressGoAhead;
            if (clientDoes_[option]) break;
            if (agree) clientDoes_[option] = true;
            reply(agree ? kWILL : kWONT);
            break;
        }
        case kDONT:
            if (!clientDoes_[option]) break;
            clientDoes_[option] = false;
            reply(kWONT);
            break;
        default:
            break;
    }
}

std::optional<uint8_t> TelnetClient::Feed(uint8_t byte) {
    switch (state_) {
        case State::Data:
            if (byte == kIAC) {
                state_ = State::Iac;
                return std::nullopt;
            }
            return byte;
        case State::Iac:
            if (byte == kIAC) {  // an escaped data byte 255
                state_ = State::Data;
                return byte;
            }
            // IAC itself (255) was handled above, so this range is exactly WILL to DONT, 251 to
            // 254, the commands followed by an option byte.
            if (byte >= kWILL) {
                command_ = byte;
                state_ = State::Option;
            } else if (byte == kSB) {
                state_ = State::Sub;
            } else {
                state_ = State::Data;  // NOP, GA and the other two-byte commands
            }
            return std::nullopt;
        case State::Option:
            // Recorded before the answer is chosen, so refused and repeated commands show up in
            // Commands as well.
            commands_.emplace_back(command_, byte);
            answer(command_, byte);
            state_ = State::Data;
            return std::nullopt;
        case State::Sub:
            // Subnegotiation content is dropped; only an IAC can lead to its end.
            if (byte == kIAC) state_ = State::SubIac;
            return std::nullopt;
        case State::SubIac:
            // Only IAC SE ends the subnegotiation. An escaped 255 inside it (IAC IAC) returns to
            // Sub, so an SE value after that is still content.
            state_ = byte == kSE ? State::Data : State::Sub;
            return std::nullopt;
    }
    return std::nullopt;
}

}  // namespace mx::test
