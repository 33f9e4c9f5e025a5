#include "platform/telnet.h"

namespace mx {

using namespace telnet;

namespace {

bool weOffer(uint8_t option) {
    return option == kEcho || option == kSuppressGoAhead || option == kBinary;
}
// The peer echoing too would loop every character; only these are welcome from it.
bool weAccept(uint8_t option) {
    return option == kSuppressGoAhead || option == kBinary || option == kWindowSize;
}

// More than any subnegotiation the server takes needs (NAWS: the option and four bytes).
constexpr size_t kMaxSub = 16;

}  // namespace

std::string TelnetDecoder::Start() {
    std::string out;
    auto ask = [&](uint8_t command, uint8_t option) {
        out += static_cast<char>(kIAC);
        out += static_cast<char>(command);
        out += static_cast<char>(option);
    };
    for (uint8_t option : {kEcho, kSuppressGoAhead, kBinary}) {
        if (us_[option] != Q::No) continue;
        us_[option] = Q::WantYes;
        ask(kWILL, option);
    }
    for (uint8_t option : {kBinary, kSuppressGoAhead, kWindowSize}) {
        if (him_[option] != Q::No) continue;
        him_[option] = Q::WantYes;
        ask(kDO, option);
    }
    return out;
}

// More answers than any sound negotiation of one option needs.
constexpr uint8_t kMaxAnswers = 16;

void TelnetDecoder::reply(uint8_t command, uint8_t option) {
    if (answered_[option] >= kMaxAnswers) return;
    ++answered_[option];
    replies_ += static_cast<char>(kIAC);
    replies_ += static_cast<char>(command);
    replies_ += static_cast<char>(option);
}

void TelnetDecoder::negotiate(uint8_t command, uint8_t option) {
    switch (command) {
        case kWILL:
            switch (him_[option]) {
                case Q::No:
                    if (weAccept(option)) {
                        him_[option] = Q::Yes;
                        reply(kDO, option);
                    } else {
                        reply(kDONT, option);
                    }
                    break;
                case Q::Yes:
                    break;
                case Q::WantYes:
                    him_[option] = Q::Yes;
                    break;  // our DO answered
                case Q::WantNo:
                    him_[option] = Q::No;
                    break;
            }
            break;
        case kWONT:
            if (him_[option] == Q::Yes) reply(kDONT, option);
            him_[option] = Q::No;
            break;
        case kDO:
            switch (us_[option]) {
                case Q::No:
                    if (weOffer(option)) {
                        us_[option] = Q::Yes;
                        reply(kWILL, option);
                    } else {
                        reply(kWONT, option);
                    }
                    break;
                case Q::Yes:
                    break;
                case Q::WantYes:
                    us_[option] = Q::Yes;
                    break;  // our WILL answered
                case Q::WantNo:
                    us_[option] = Q::No;
                    break;
            }
            break;
        case kDONT:
            if (us_[option] == Q::Yes) reply(kWONT, option);
            us_[option] = Q::No;
            break;
    }
}

std::optional<uint8_t> TelnetDecoder::Feed(uint8_t b) {
    switch (state_) {
        case State::Data:
            if (b == kIAC) {
                state_ = State::Iac;
                return std::nullopt;
            }
            return b;
        case State::Iac:
            state_ = State::Data;
            if (b == kIAC) return b;  // an escaped 0xFF
            if (b >= kWILL && b <= kDONT) {
                command_ = b;
                state_ = State::Option;
            } else if (b == kSB) {
                state_ = State::Sub;
                sub_.clear();
            }
            // Every other command (NOP, GA, AYT, break, interrupt...) has nothing to do here.
            return std::nullopt;
        case State::Option:
            state_ = State::Data;
            negotiate(command_, b);
            return std::nullopt;
        case State::Sub:
            // Only the window size's contents are used; every other subnegotiation is skipped.
            if (b == kIAC)
                state_ = State::SubIac;
            else if (sub_.size() < kMaxSub)
                sub_ += static_cast<char>(b);
            return std::nullopt;
        case State::SubIac:
            if (b == kSE) {
                state_ = State::Data;
                subnegotiation();
            } else if (b == kIAC) {
                state_ = State::Sub;  // an escaped 255 inside the subnegotiation
                if (sub_.size() < kMaxSub) sub_ += static_cast<char>(b);
            } else {
                // A malformed end: take it as a command of its own.
                state_ = State::Iac;
                return Feed(b);
            }
            return std::nullopt;
    }
    return std::nullopt;
}

// "IAC SB NAWS w1 w0 h1 h0 IAC SE": the client's window, each size as 16 bits.
void TelnetDecoder::subnegotiation() {
    if (sub_.size() != 5 || static_cast<uint8_t>(sub_[0]) != kWindowSize) return;
    auto at = [&](size_t i) { return static_cast<int>(static_cast<uint8_t>(sub_[i])); };
    cols_ = at(1) << 8 | at(2);
    rows_ = at(3) << 8 | at(4);
}

std::string TelnetDecoder::TakeReplies() {
    std::string out;
    out.swap(replies_);
    return out;
}

std::string TelnetEncode(std::string_view bytes, bool binary) {
    std::string out;
    out.reserve(bytes.size() + 8);
    for (size_t i = 0; i < bytes.size(); ++i) {
        char c = bytes[i];
        out += c;
        if (static_cast<uint8_t>(c) == kIAC) {
            out += c;
        } else if (c == '\r' && !binary && (i + 1 >= bytes.size() || bytes[i + 1] != '\n')) {
            out += '\0';
        }
    }
    return out;
}

}  // namespace mx
