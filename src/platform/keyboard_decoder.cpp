#include "platform/keyboard_decoder.h"

#include <algorithm>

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

void KeyboardDecoder::SetCharset(Charset charset) {
    charset_ = charset;
    state_ = State::Ground;
    utf8_ = Utf8Decoder();
}

// A byte from 128 up: a PC character as it is, or a piece of a UTF-8 one.
std::string KeyboardDecoder::character(uint8_t b) {
    if (charset_ == Charset::Cp437) return std::string(1, static_cast<char>(b));
    return utf8_.Feed(b);
}

std::string KeyboardDecoder::ground(uint8_t b) {
    state_ = State::Ground;
    std::string keys;
    if (b >= 0x80) return character(b);
    // An ASCII byte cuts a UTF-8 character short: the character counts as "?".
    if (utf8_.Pending()) keys = utf8_.Finish();
    if (b == kEsc) {
        state_ = State::Escape;
        return keys;
    }
    // The Backspace key of a terminal sends DEL; the PC's sends 8.
    if (b == 0x7F) return keys + '\b';
    // NUL would read as the first half of an extended key.
    if (b == 0) return keys;
    return keys + static_cast<char>(b);
}

// A byte that cannot continue the current sequence: the sequence is dropped and the byte
// starts afresh (CAN and SUB only cancel).
std::string KeyboardDecoder::restart(uint8_t b) {
    state_ = State::Ground;
    if (b == 0x18 || b == 0x1A) return {};
    return ground(b);
}

std::string KeyboardDecoder::finishCsi(uint8_t final) {
    state_ = State::Ground;
    if (unknownCsi_) return {};
    // "row ; col R": where the cursor is, asked for with "ESC [ 6 n".  The same form could be
    // F3 with modifiers, which the program has no use for.
    if (final == 'R') {
        const size_t semi = params_.find(';');
        const bool twoNumbers = semi != std::string::npos && semi > 0 &&
                                semi + 1 < params_.size() &&
                                params_.find_first_not_of("0123456789;") == std::string::npos &&
                                params_.find(';', semi + 1) == std::string::npos;
        if (twoNumbers) {
            CursorReport r;
            for (size_t i = 0; i < semi; ++i)
                r.row = std::min(r.row * 10 + (params_[i] - '0'), 9999);
            for (size_t i = semi + 1; i < params_.size(); ++i)
                r.col = std::min(r.col * 10 + (params_[i] - '0'), 9999);
            report_ = r;
            return {};
        }
    }
    std::optional<uint8_t> scan;
    if (final == '~') {
        // "n" or "n;modifiers": the key is the first number.
        if (params_.empty() || params_[0] == ';') return {};
        // Read with a bound: a number past int's range must not wrap onto a key's number.
        int n = 0;
        for (size_t i = 0; i < params_.size() && params_[i] >= '0' && params_[i] <= '9'; ++i)
            n = std::min(n * 10 + (params_[i] - '0'), 1000);
        scan = tildeKey(n);
    } else {
        scan = letterKey(final);
    }
    if (!scan) return {};
    return ExtendedKey(*scan);
}

std::string KeyboardDecoder::Feed(uint8_t b) {
    switch (state_) {
        case State::Ground:
            return ground(b);
        case State::Escape:
            if (b == '[') {
                state_ = State::Csi;
                params_.clear();
                unknownCsi_ = false;
                return {};
            }
            if (b == 'O') {
                state_ = State::Ss3;
                return {};
            }
            if (b == kEsc) return std::string(1, static_cast<char>(kEsc));  // ESC pressed twice
            // ESC then a control key at once: no sequence; the control key counts, the
            // ESC is lost.
            if (b < 0x20 || b == 0x7F) return restart(b);
            // ESC then a character: the Escape key, then that character.  A caller who
            // presses Escape and types on at once sends what Alt with the character sends,
            // and the character typed must not be lost.
            state_ = State::Ground;
            {
                // Appended: GCC 12 warns falsely (-Wrestrict) on a join of temporaries.
                std::string keys(1, static_cast<char>(kEsc));
                keys += ground(b);
                return keys;
            }
        case State::Csi:
            if (b == '[' && params_.empty() && !unknownCsi_) {
                state_ = State::CsiLinux;
                return {};
            }
            if (b >= 0x30 && b <= 0x3F) {
                if ((b >= '<' && b <= '?') || params_.size() >= kMaxParams)
                    unknownCsi_ = true;
                else
                    params_ += static_cast<char>(b);
                return {};
            }
            if (b >= 0x20 && b <= 0x2F) {
                unknownCsi_ = true;
                return {};
            }
            if (b >= 0x40 && b <= 0x7E) return finishCsi(b);
            return restart(b);
        case State::Ss3: {
            if (b < 0x40 || b > 0x7E) return restart(b);
            state_ = State::Ground;
            if (b == 'M') return std::string(1, '\r');  // keypad Enter
            std::optional<uint8_t> scan = letterKey(b);
            if (!scan || *scan == kScanShiftTab) return {};
            return ExtendedKey(*scan);
        }
        case State::CsiLinux:
            // The Linux console's F1-F5: "ESC [ [ A" .. "ESC [ [ E".
            if (b < 0x40 || b > 0x7E) return restart(b);
            state_ = State::Ground;
            if (b >= 'A' && b <= 'E') return ExtendedKey(static_cast<uint8_t>(kScanF1 + (b - 'A')));
            return {};
    }
    return {};
}

std::string KeyboardDecoder::Expire() {
    State was = state_;
    state_ = State::Ground;
    if (was == State::Escape) return std::string(1, static_cast<char>(kEsc));
    return {};
}

std::optional<CursorReport> KeyboardDecoder::TakeCursorReport() {
    std::optional<CursorReport> r = report_;
    report_.reset();
    return r;
}

}  // namespace mx
