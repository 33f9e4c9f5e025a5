#include "link/network_text.h"

#include "platform/charset.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr char kColour = 0x03, kHexColour = 0x04, kTab = 0x09;

bool isDigit(char c) { return c >= '0' && c <= '9'; }
bool isHex(char c) { return isDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// After a colour byte: "NN" or "NN,NN" (one or two digits each); after a hex colour byte:
// "RRGGBB" or "RRGGBB,RRGGBB".  Returns the length of what follows the byte and belongs to it.
size_t colourArguments(std::string_view rest, bool hex) {
    auto run = [&](size_t from) {
        size_t n = 0;
        const size_t most = hex ? 6 : 2;
        while (from + n < rest.size() && n < most &&
               (hex ? isHex(rest[from + n]) : isDigit(rest[from + n])))
            ++n;
        return (hex && n != 6) ? 0 : n;
    };
    const size_t fg = run(0);
    if (fg == 0) return 0;
    if (fg < rest.size() && rest[fg] == ',') {
        const size_t bg = run(fg + 1);
        if (bg > 0) return fg + 1 + bg;
    }
    return fg;
}

// The network text without IRC formatting and control characters, still UTF-8.
std::string withoutFormatting(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        const auto byte = static_cast<unsigned char>(c);
        if (c == kColour || c == kHexColour) {
            i += colourArguments(text.substr(i + 1), c == kHexColour);
        } else if (c == kTab) {
            out += ' ';
        } else if (byte >= 32 && byte != 127) {
            out += c;
        }
        // Bold, italic, underline, reverse, reset and every other control are dropped.
    }
    return out;
}

}  // namespace

std::string RingText(std::string_view network) {
    const std::string cp437 = Utf8ToCp437Text(withoutFormatting(network));
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '@')
            out += "(at)";
        else if (byte == 128)
            out += 'C';
        else if (byte >= 32 && byte != 127)  // the decoder passes ASCII controls through
            out += c;
    }
    return Trim(out);
}

std::vector<std::string> SplitForRing(std::string_view text, size_t width) {
    std::vector<std::string> parts;
    if (width == 0) return parts;
    std::string_view rest = text;
    auto trimFront = [](std::string_view& t) {
        while (!t.empty() && t.front() == ' ') t.remove_prefix(1);
    };
    trimFront(rest);
    while (!rest.empty()) {
        if (rest.size() <= width) {
            parts.emplace_back(rest);
            break;
        }
        // The last space within the width plus one: a part may end right before it.
        size_t cut = rest.substr(0, width + 1).find_last_of(' ');
        if (cut == std::string_view::npos || cut == 0) cut = width;
        std::string_view part = rest.substr(0, cut);
        while (!part.empty() && part.back() == ' ') part.remove_suffix(1);
        parts.emplace_back(part);
        rest.remove_prefix(cut);
        trimFront(rest);
    }
    return parts;
}

std::string NetworkText(std::string_view cp437) {
    std::string plain;
    plain.reserve(cp437.size());
    for (char c : cp437) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 32 && byte != 127) plain += c;
    }
    return Cp437ToUtf8Text(plain);
}

}  // namespace mx
