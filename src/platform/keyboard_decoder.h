#pragma once
// The local keyboard's bytes into keys.  A terminal sends escape sequences for function and
// cursor keys and UTF-8 for characters outside ASCII; the program wants PC keys: one CP437
// byte, or NUL followed by the BIOS scan code (F10 is "\0" "\x44").  Pure: bytes in, keys out,
// so it can be tested byte by byte and fuzzed.  Sequences it does not know (Alt-letters,
// mouse and focus reports, modified keys it has no scan code for) are dropped whole, never
// passed on as characters.
#include <cstdint>
#include <optional>
#include <string>

namespace mx {

/// BIOS scan codes of the extended keys the decoder produces.
enum ScanCode : uint8_t {
    kScanShiftTab = 15,
    kScanF1 = 59,  // F1-F10 are 59-68
    kScanF10 = 68,
    kScanHome = 71,
    kScanUp = 72,
    kScanPageUp = 73,
    kScanLeft = 75,
    kScanRight = 77,
    kScanEnd = 79,
    kScanDown = 80,
    kScanPageDown = 81,
    kScanInsert = 82,
    kScanDelete = 83,
    kScanF11 = 133,
    kScanF12 = 134,
};

/// The key text of an extended key.
inline std::string ExtendedKey(uint8_t scan) {
    return std::string(1, '\0') + static_cast<char>(scan);
}

class KeyboardDecoder {
public:
    /// One byte from the terminal; a key when this byte completes one.
    std::optional<std::string> Feed(uint8_t byte);
    /// No byte came for a while: a lone ESC is the Escape key; an unfinished sequence or
    /// character is dropped.
    std::optional<std::string> Expire();
    /// True while a sequence or a multi-byte character is unfinished.
    bool Pending() const { return state_ != State::Ground; }

private:
    enum class State { Ground, Escape, Csi, Ss3, CsiLinux, Utf8 };
    std::optional<std::string> ground(uint8_t byte);
    std::optional<std::string> finishCsi(uint8_t final);
    std::optional<std::string> restart(uint8_t byte);

    State state_ = State::Ground;
    std::string params_;       // CSI parameter bytes
    bool unknownCsi_ = false;  // intermediates, private markers or too many parameters
    char32_t codePoint_ = 0;
    int continuation_ = 0;  // UTF-8 bytes still to come
};

}  // namespace mx
