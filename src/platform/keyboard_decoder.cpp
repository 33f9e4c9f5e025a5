#include "platform/keyboard_decoder.h"

#include <algorithm>

#include "platform/cp437.h"

namespace mx {
namespace {

constexpr uint8_t kEsc = 0x1B;
constexpr size_t kMaxParams = 16;

// The final letter of "ESC O x" or "ESC [ ... x" for the keys that end in a letter.
std::optional<uint8_t> letterKey(uint8_t final) {
    switch (final) {
        case 'A':
            return kScanUp;
        case 'B':
            return kScanDown;
        case 'C':
            return kScanRight;
        case 'D':
            return kScanLeft;
        case 'H':
            return kScanHome;
        case 'F':
            return kScanEnd;
        case 'P':
            return kScanF1;
        case 'Q':
            return kScanF1 + 1;
        case 'R':
            return kScanF1 + 2;
        case 'S':
            return kScanF1 + 3;
        case 'Z':
            return kScanShiftTab;
        default:
            return std::nullopt;
    }
}

// The number of "ESC [ n ~".
std::optional<uint8_t> tildeKey(int n) {
    switch (n) {
        case 1:
        case 7:
            return kScanHome;
        case 2:
            return kScanInsert;
        case 3:
            return kScanDelete;
        case 4:
        case 8:
            return kScanEnd;
        case 5:
            return kScanPageUp;
        case 6:
            return kScanPageDown;
        case 11:
        case 12:
        case 13:
        case 14:
        case 15:
            return static_cast<uint8_t>(kScanF1 + n - 11);
        case 17:
        case 18:
        case 19:
        case 20:
        case 21:
            return static_cast<uint8_t>(kScanF1 + 5 + n - 17);
        case 23:
            return kScanF11;
        case 24:
            return kScanF12;
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<std::string> KeyboardDecoder::ground(uint8_t b) {
    state_ = State::Ground;
    if (b == kEsc) {
        state_ = State::Escape;
        return std::nullopt;
    }
    // The Backspace key of a terminal sends DEL; the PC's sends 8.
    if (b == 0x7F) return std::string(1, '\b');
    // NUL would read as the first half of an extended key.
    if (b == 0) return std::nullopt;
    if (b < 0x80) return std::string(1, static_cast<char>(b));
    int more = b >= 0xF0 && b <= 0xF4   ? 3
               : b >= 0xE0 && b <= 0xEF ? 2
               : b >= 0xC2 && b <= 0xDF ? 1
                                        : 0;
    if (more == 0) return std::nullopt;  // not a UTF-8 lead byte
    continuation_ = more;
    codePoint_ = b & (more == 1 ? 0x1F : more == 2 ? 0x0F : 0x07);
    state_ = State::Utf8;
    return std::nullopt;
}

// A byte that cannot continue the current sequence: the sequence is dropped and the byte
// starts afresh (CAN and SUB only cancel).
std::optional<std::string> KeyboardDecoder::restart(uint8_t b) {
    state_ = State::Ground;
    if (b == 0x18 || b == 0x1A) return std::nullopt;
    return ground(b);
}

std::optional<std::string> KeyboardDecoder::finishCsi(uint8_t final) {
    state_ = State::Ground;
    if (unknownCsi_) return std::nullopt;
    std::optional<uint8_t> scan;
    if (final == '~') {
        // "n" or "n;modifiers": the key is the first number.
        if (params_.empty() || params_[0] == ';') return std::nullopt;
        // Read with a bound: a number past int's range must not wrap onto a key's number.
        int n = 0;
        for (size_t i = 0; i < params_.size() && params_[i] >= '0' && params_[i] <= '9'; ++i)
            n = std::min(n * 10 + (params_[i] - '0'), 1000);
        scan = tildeKey(n);
    } else {
        scan = letterKey(final);
    }
    if (!scan) return std::nullopt;
    return ExtendedKey(*scan);
}

std::optional<std::string> KeyboardDecoder::Feed(uint8_t b) {
    switch (state_) {
        case State::Ground:
            return ground(b);
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
                unknownCsi_ = false;
                return std::nullopt;
            }
            if (b == 'O') {
                state_ = State::Ss3;
                return std::nullopt;
            }
            if (b == kEsc) return std::string(1, static_cast<char>(kEsc));  // ESC pressed twice
            // ESC then a control key at once: no sequence; the control key counts, the
            // ESC is lost (one byte gives at most one key).
            if (b < 0x20 || b == 0x7F) return restart(b);
            state_ = State::Ground;  // Alt+key and other two-byte sequences
            return std::nullopt;
        case State::Csi:
            if (b == '[' && params_.empty() && !unknownCsi_) {
                state_ = State::CsiLinux;
                return std::nullopt;
            }
            if (b >= 0x30 && b <= 0x3F) {
                if ((b >= '<' && b <= '?') || params_.size() >= kMaxParams)
                    unknownCsi_ = true;
                else
                    params_ += static_cast<char>(b);
                return std::nullopt;
            }
            if (b >= 0x20 && b <= 0x2F) {
                unknownCsi_ = true;
                return std::nullopt;
            }
            if (b >= 0x40 && b <= 0x7E) return finishCsi(b);
            return restart(b);
        case State::Ss3: {
            if (b < 0x40 || b > 0x7E) return restart(b);
            state_ = State::Ground;
            if (b == 'M') return std::string(1, '\r');  // keypad Enter
            std::optional<uint8_t> scan = letterKey(b);
            if (!scan || *scan == kScanShiftTab) return std::nullopt;
            return ExtendedKey(*scan);
        }
        case State::CsiLinux:
            // The Linux console's F1-F5: "ESC [ [ A" .. "ESC [ [ E".
            if (b < 0x40 || b > 0x7E) return restart(b);
            state_ = State::Ground;
            if (b >= 'A' && b <= 'E') return ExtendedKey(static_cast<uint8_t>(kScanF1 + (b - 'A')));
            return std::nullopt;
        case State::Utf8: {
            if ((b & 0xC0) != 0x80) return restart(b);
            codePoint_ = (codePoint_ << 6) | (b & 0x3F);
            if (--continuation_ > 0) return std::nullopt;
            state_ = State::Ground;
            std::optional<uint8_t> byte = Cp437FromCodePoint(codePoint_);
            if (!byte || *byte == 0) return std::nullopt;  // nothing on the PC shows it
            return std::string(1, static_cast<char>(*byte));
        }
    }
    return std::nullopt;
}

std::optional<std::string> KeyboardDecoder::Expire() {
    State was = state_;
    state_ = State::Ground;
    if (was == State::Escape) return std::string(1, static_cast<char>(kEsc));
    return std::nullopt;
}

}  // namespace mx
