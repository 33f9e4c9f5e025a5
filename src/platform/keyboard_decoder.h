#pragma once
// A terminal's bytes into keys, for the local keyboard and the caller's connection alike.  A
// terminal sends escape sequences for function and cursor keys, and either UTF-8 or the PC's
// own bytes for characters outside ASCII; the program wants PC keys: one CP437 byte, or NUL
// followed by the BIOS scan code (F10 is "\0" "\x44").  Pure: bytes in, keys out, so it can be
// tested byte by byte and fuzzed.  Sequences it does not know (mouse and focus reports,
// modified keys it has no scan code for) are dropped whole, never passed on as characters;
// ESC followed by a character is the Escape key and the character (Alt-letters too).  A terminal's
// answer to a cursor position request ("ESC [ row ; col R") is taken as that answer, not as a key.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/charset.h"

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

/// Keys one after another in one text: a CP437 byte other than NUL is a key of its own, NUL
/// and the byte after it are an extended key.  The length of the first key of such a text
/// (0 when it is empty).
inline size_t FirstKeyLength(std::string_view keys) {
    if (keys.empty()) return 0;
    return keys[0] == '\0' ? std::min<size_t>(2, keys.size()) : 1;
}

/// Where the terminal said its cursor is (1-based), in answer to "ESC [ 6 n".
struct CursorReport {
    int row = 0, col = 0;
};

class KeyboardDecoder {
public:
    /// UTF-8 (a Linux terminal, the default) or CP437 (a BBS terminal): how bytes from 128 up
    /// are read.  UTF-8 becomes CP437 as platform/charset.h translates it ("?" for what the PC
    /// cannot show, and for every invalid or cut character).
    explicit KeyboardDecoder(Charset charset = Charset::Utf8) : charset_(charset) {}
    void SetCharset(Charset charset);

    /// One byte from the terminal; the keys it completes, one after another (see
    /// FirstKeyLength): none, one, or a few for a character that becomes several ("...").
    std::string Feed(uint8_t byte);
    /// No byte came for a while: a lone ESC is the Escape key; an unfinished sequence is
    /// dropped.  A character of several UTF-8 bytes is not cut by a pause: its next byte
    /// finishes it, any other byte cuts it.
    std::string Expire();
    /// Forgets whatever sequence or character is under way.
    void Reset() { SetCharset(charset_); }
    /// True while an escape sequence is unfinished (what a pause ends).
    bool Pending() const { return state_ != State::Ground; }
    /// The cursor report received since the last call, if any.
    std::optional<CursorReport> TakeCursorReport();

private:
    enum class State { Ground, Escape, Csi, Ss3, CsiLinux };
    std::string ground(uint8_t byte);
    std::string finishCsi(uint8_t final);
    std::string restart(uint8_t byte);
    std::string character(uint8_t byte);

    Charset charset_;
    State state_ = State::Ground;
    std::string params_;       // CSI parameter bytes
    bool unknownCsi_ = false;  // intermediates, private markers or too many parameters
    Utf8Decoder utf8_;
    std::optional<CursorReport> report_;
};

}  // namespace mx
