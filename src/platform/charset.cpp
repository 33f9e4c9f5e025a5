#include "platform/charset.h"

#include <optional>

#include "platform/cp437.h"

namespace mx {
namespace {

// The bytes a terminal acts on rather than shows.
bool terminalControl(uint8_t byte) {
    return byte == 0 || byte == 7 || byte == 8 || byte == 9 || byte == 10 || byte == 12 ||
           byte == 13 || byte == 27;
}

// The ASCII forms of the typographic characters that have no CP437 glyph.
std::optional<std::string_view> typographic(char32_t cp) {
    switch (cp) {
        case 0x2018:
        case 0x2019:
        case 0x201A:
        case 0x201B:
        case 0x2032:
            return "'";
        case 0x201C:
        case 0x201D:
        case 0x201E:
        case 0x201F:
        case 0x2033:
            return "\"";
        case 0x2010:
        case 0x2011:
        case 0x2012:
        case 0x2013:
        case 0x2014:
        case 0x2015:
        case 0x2212:
            return "-";
        case 0x2026:
            return "...";
        default:
            return std::nullopt;
    }
}

// Bytes 128-255 of CP437, each as one ASCII character that looks like it.
constexpr std::string_view kAsciiLookAlikes =
    "CueaaaaceeeiiiAA"   // 128 Ç ü é â ä à å ç ê ë è ï î ì Ä Å
    "EaAooouuyOUcLYPf"   // 144 É æ Æ ô ö ò û ù ÿ Ö Ü ¢ £ ¥ ₧ ƒ
    "aiounNao?--//!<>"   // 160 á í ó ú ñ Ñ ª º ¿ ⌐ ¬ ½ ¼ ¡ « »
    "###|++++++|+++++"   // 176 ░ ▒ ▓ │ ┤ ╡ ╢ ╖ ╕ ╣ ║ ╗ ╝ ╜ ╛ ┐
    "++++-++++++++=++"   // 192 └ ┴ ┬ ├ ─ ┼ ╞ ╟ ╚ ╔ ╩ ╦ ╠ ═ ╬ ╧
    "+++++++++++#####"   // 208 ╨ ╤ ╥ ╙ ╘ ╒ ╓ ╫ ╪ ┘ ┌ █ ▄ ▌ ▐ ▀
    "aBGpSsutFOOd8fen"   // 224 α ß Γ π Σ σ µ τ Φ Θ Ω δ ∞ φ ε ∩
    "=+><()/~o..vn2# ";  // 240 ≡ ± ≥ ≤ ⌠ ⌡ ÷ ≈ ° ∙ · √ ⁿ ² ■ nbsp
static_assert(kAsciiLookAlikes.size() == 128);

}  // namespace

std::string Cp437ToAsciiText(std::string_view cp437) {
    std::string out(cp437);
    for (char& c : out) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte >= 128) c = kAsciiLookAlikes[byte - 128];
    }
    return out;
}

std::string Cp437ToUtf8Text(std::string_view cp437) {
    std::string out;
    out.reserve(cp437.size() + cp437.size() / 2);
    for (char c : cp437) {
        const auto byte = static_cast<uint8_t>(c);
        if (byte < 0x80 && (byte >= 32 || terminalControl(byte)) && byte != 127)
            out += c;
        else
            AppendUtf8(out, Cp437CodePoint(byte));
    }
    return out;
}

std::string Utf8Decoder::complete(char32_t cp) const {
    if (cp < 0x80) return std::string(1, static_cast<char>(cp));
    if (auto ascii = typographic(cp)) return std::string(*ascii);
    if (cp == 0xA0) return " ";
    std::optional<uint8_t> byte = Cp437FromCodePoint(cp);
    // The PC's glyphs of the control bytes must not turn into controls.
    if (!byte || *byte < 32 || *byte == 127) return "?";
    return std::string(1, static_cast<char>(*byte));
}

std::string Utf8Decoder::Feed(uint8_t b) {
    std::string out;
    if (needed_ > 0) {
        if ((b & 0xC0) == 0x80) {
            codePoint_ = (codePoint_ << 6) | (b & 0x3F);
            ++length_;
            if (--needed_ > 0) return out;
            const bool sound = codePoint_ >= lowest_ && codePoint_ <= 0x10FFFF &&
                               !(codePoint_ >= 0xD800 && codePoint_ <= 0xDFFF);
            return sound ? complete(codePoint_) : "?";
        }
        // The character was cut short: it counts as one "?", and this byte starts afresh.
        needed_ = 0;
        out = "?";
    }
    if (b < 0x80) return out + static_cast<char>(b);
    if (b >= 0xC2 && b <= 0xDF) {
        needed_ = 1, codePoint_ = b & 0x1F, lowest_ = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
        needed_ = 2, codePoint_ = b & 0x0F, lowest_ = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
        needed_ = 3, codePoint_ = b & 0x07, lowest_ = 0x10000;
    } else {
        return out + "?";  // a stray continuation byte, or no lead byte of any sound character
    }
    length_ = 1;
    return out;
}

std::string Utf8Decoder::Finish() {
    if (needed_ == 0) return {};
    needed_ = 0;
    return "?";
}

std::string Utf8ToCp437Text(std::string_view utf8) {
    Utf8Decoder decoder;
    std::string out;
    out.reserve(utf8.size());
    for (char c : utf8) out += decoder.Feed(static_cast<uint8_t>(c));
    return out + decoder.Finish();
}

}  // namespace mx
