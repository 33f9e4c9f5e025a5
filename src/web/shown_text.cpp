/*
 * Turns the board's CP437 text and colour codes into UTF-8 runs, plain text, HTML and JSON, and
 * typed UTF-8 back into CP437. Outgoing text is converted first and escaped last: runs from
 * ColourRuns go to JsonRuns, which passes their text to JsonString. JsonString and Cp437OfTyped
 * both read through nextCodePoint, so both step over broken UTF-8 one byte at a time.
 */
#include "web/shown_text.h"

#include "files/control_message.h"
#include "files/text_codes.h"
#include "platform/cp437.h"
#include "util/strings.h"

namespace mx {
namespace {

// One UTF-8 character at `at`: its code point and length, or U+FFFD and 1 for a byte that
// starts none (the forms UTF-8 forbids, overlong ones and surrogates included).
char32_t nextCodePoint(std::string_view s, size_t at, size_t& length) {
    const auto b = [&](size_t i) { return static_cast<unsigned char>(s[at + i]); };
    const unsigned char c = b(0);
    // Stays 1 on every early return, so the callers' loops move on.
    length = 1;
    if (c < 0x80) return c;
    int more = 0;
    if (c >= 0xC2 && c <= 0xDF)
        more = 1;
    else if (c >= 0xE0 && c <= 0xEF)
        more = 2;
    else if (c >= 0xF0 && c <= 0xF4)
        more = 3;
    else
        return 0xFFFD;
    if (at + static_cast<size_t>(more) >= s.size()) return 0xFFFD;
    // Keeps the lead byte's payload bits: C3 A9 gives 3, then 3 << 6 | 0x29 = U+00E9.
    char32_t cp = c & (0x3F >> more);
    for (int i = 1; i <= more; ++i) {
        if ((b(static_cast<size_t>(i)) & 0xC0) != 0x80) return 0xFFFD;
        cp = (cp << 6) | (b(static_cast<size_t>(i)) & 0x3F);
    }
    // The smallest value that needs this many bytes; E0 80 80 decodes to 0 and is refused.
    const char32_t least = more == 1 ? 0x80 : more == 2 ? 0x800 : 0x10000;
    if (cp < least || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0xFFFD;
    length = static_cast<size_t>(more) + 1;
    return cp;
}

}  // namespace

std::string Utf8Of(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size());
    for (char c : cp437) out += Cp437ToUtf8(static_cast<uint8_t>(c));
    return out;
}

std::vector<ColourRun> ColourRuns(std::string_view cp437, int fg, int bg) {
    std::vector<ColourRun> runs;
    ScanCodes(
        cp437,
        [&](std::string_view plain) {
            if (plain.empty()) return;
            // A code that leaves the colours unchanged does not split the run.
            if (!runs.empty() && runs.back().fg == fg && runs.back().bg == bg)
                runs.back().text += Utf8Of(plain);
            else
                runs.push_back({fg, bg, Utf8Of(plain)});
        },
        [&](std::string_view code) {
            if (code.size() != 2) return;
            // As the output writer reads a colour.
            const int value = ColourCodeValue(code);
            // 23 gives text 7 on background 1; 200 would give background 12, which becomes 0.
            fg = value % 16;
            bg = value / 16 < 8 ? value / 16 : 0;
        });
    return runs;
}

// Codes go first, so that blanks beside them are trimmed too.
std::string PlainText(std::string_view cp437) { return Utf8Of(Trim(WithoutCodes(cp437))); }

std::string HtmlEscape(std::string_view utf8) {
    std::string out;
    out.reserve(utf8.size());
    // Bytes of longer UTF-8 characters are 0x80 or above and match no case.
    for (char c : utf8) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

std::string JsonString(std::string_view utf8) {
    static const char kHex[] = "0123456789abcdef";
    std::string out = "\"";
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        const char32_t cp = nextCodePoint(utf8, at, length);
        at += length;
        if (cp == '"' || cp == '\\') {
            out += '\\';
            out += static_cast<char>(cp);
        } else if (cp < 0x20 || cp == '<' || cp == '>' || cp == '&' || cp == 0x2028 ||
                   cp == 0x2029 || cp == 0x7F) {
            out += "\\u";
            for (int shift = 12; shift >= 0; shift -= 4) out += kHex[(cp >> shift) & 15];
        } else {
            AppendUtf8(out, cp);
        }
    }
    return out + "\"";
}

std::string JsonRuns(const std::vector<ColourRun>& runs) {
    std::string out = "[";
    for (const ColourRun& run : runs) {
        // Longer than the opening bracket means a run is already written.
        if (out.size() > 1) out += ',';
        out += '[';
        out += Dec(run.fg);
        out += ',';
        out += Dec(run.bg);
        out += ',';
        out += JsonString(run.text);
        out += ']';
    }
    return out + "]";
}

std::string Cp437OfTyped(std::string_view utf8) {
    std::string out;
    for (size_t at = 0; at < utf8.size();) {
        size_t length = 1;
        const char32_t cp = nextCodePoint(utf8, at, length);
        at += length;
        if (cp < 0x20 || cp == 0x7F || cp == static_cast<unsigned char>(kCodeMark)) continue;
        const std::optional<uint8_t> byte = Cp437FromCodePoint(cp);
        const char c = byte ? static_cast<char>(*byte) : '?';
        // Checked again after conversion, because CP437 has pictures at bytes below 0x20 and a
        // printable character could land on one.
        if (c == kControlMark || c == kCodeMark || (byte && *byte < 0x20)) continue;
        out += c;
    }
    return out;
}

}  // namespace mx
