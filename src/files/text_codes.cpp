#include "files/text_codes.h"

#include "files/control_message.h"
#include "util/strings.h"

namespace mx {

int ColourCodeValue(std::string_view code) {
    int value = 0;
    for (char c : code.substr(0, 2)) {
        const int digit = HexDigitValue(c);
        if (digit < 0) break;
        value = value * 16 + digit;
    }
    return value;
}

std::string WithoutCodes(std::string_view text) {
    std::string out;
    ScanCodes(
        text, [&](std::string_view plain) { out += plain; }, [](std::string_view) {});
    return out;
}

std::string ShownName(std::string_view name) {
    std::string out;
    for (char ch : name) {
        const auto code = static_cast<unsigned char>(ch);
        if (ch == kControlMark || ch == kCodeMark) continue;
        // A control character (a line end in a drop file's name) still parts two words.
        out += code < 32 || code == 127 ? ' ' : ch;
    }
    return Trim(out);
}

}  // namespace mx
