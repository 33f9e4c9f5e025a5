// The bytes of a terminal's keyboard, UTF-8 or CP437, with pauses (the time-out that ends a
// lone ESC) wherever the input's first bytes put them.  Every key out is a CP437 byte other
// than NUL or NUL and a scan code the program knows; no escape sequence is left pending after
// a pause.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz_support.h"
#include "platform/keyboard_decoder.h"

using namespace mx;

namespace {

bool knownScan(uint8_t scan) {
    if (scan >= kScanF1 && scan <= kScanF10) return true;
    switch (scan) {
        case kScanShiftTab:
        case kScanHome:
        case kScanUp:
        case kScanPageUp:
        case kScanLeft:
        case kScanRight:
        case kScanEnd:
        case kScanDown:
        case kScanPageDown:
        case kScanInsert:
        case kScanDelete:
        case kScanF11:
        case kScanF12:
            return true;
        default:
            return false;
    }
}

// Every key of a text of keys (FirstKeyLength); the number of keys.
size_t checkKeys(std::string_view keys) {
    size_t count = 0;
    while (!keys.empty()) {
        const size_t n = FirstKeyLength(keys);
        if (n == 1)
            MX_FUZZ_CHECK(keys[0] != '\0');
        else
            MX_FUZZ_CHECK(n == 2 && keys[0] == '\0' && knownScan(static_cast<uint8_t>(keys[1])));
        keys.remove_prefix(n);
        ++count;
    }
    return count;
}

// The key number of an "ESC [ n ~" sequence that ends the bytes, read without limit; -1 when
// the bytes end otherwise.  Only numbers up to 24 name a key.
long tildeNumber(std::string_view bytes) {
    if (bytes.empty() || bytes.back() != '~') return -1;
    const size_t start = bytes.rfind("\x1b[");
    if (start == std::string_view::npos) return -1;
    long value = 0;
    for (size_t i = start + 2; i + 1 < bytes.size() && bytes[i] >= '0' && bytes[i] <= '9'; ++i)
        value = std::min(value * 10 + (bytes[i] - '0'), 1000000L);
    return value;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    // Pause after byte i when bit i % 64 of the mask is set.
    uint64_t pauses = 0;
    for (int i = 0; i < 8; ++i) pauses = pauses << 8 | in.byte();

    const Charset charset = in.byte() % 2 ? Charset::Cp437 : Charset::Utf8;
    const std::string_view bytes = in.rest();

    KeyboardDecoder decoder(charset);
    size_t keys = 0;
    for (size_t i = 0; i < bytes.size(); ++i) {
        const std::string key = decoder.Feed(static_cast<uint8_t>(bytes[i]));
        keys += checkKeys(key);
        if (key.size() == 2 && key[0] == '\0')
            MX_FUZZ_CHECK(tildeNumber(bytes.substr(0, i + 1)) <= 24);
        if ((pauses >> (i % 64)) & 1) {
            const std::string expired = decoder.Expire();
            keys += checkKeys(expired);
            MX_FUZZ_CHECK(expired.empty() || expired == "\x1b");
            MX_FUZZ_CHECK(!decoder.Pending());
        }
    }
    keys += checkKeys(decoder.Expire());
    MX_FUZZ_CHECK(!decoder.Pending());
    // One byte gives at most three keys (an ellipsis typed as one character).
    MX_FUZZ_CHECK(keys <= 3 * bytes.size() + 1);
    return 0;
}
