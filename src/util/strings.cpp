/*
 * Supplies text routines that take views and return fresh strings, so the caller's text is left as
 * it was. Case changes and trimming work byte by byte and ignore the locale. The two number
 * readers differ in strictness: one rejects the whole text on a stray character, the other stops
 * there and keeps what it has.
 */
#include "util/strings.h"

#include <cctype>
#include <charconv>
#include <cstdlib>

namespace mx {

std::string Trim(std::string_view text) {
    size_t b = 0, e = text.size();
    while (b < e && text[b] == ' ') ++b;
    while (e > b && text[e - 1] == ' ') --e;
    return std::string(text.substr(b, e - b));
}

std::string Upper(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::string TrimUpper(std::string_view text) { return Upper(Trim(text)); }

std::string GetWord(std::string_view text, int n, int16_t& status) {
    status = 0;
    if (text.empty()) {
        status = 1;
        return {};
    }
    if (n < 1 || n > 255) {
        status = 1;
        return {};
    }
    size_t start = 0;
    for (int w = 1;; ++w) {
        // Each space ends a word, so two in a row enclose an empty one: in "A  B" word 2 is empty
        // with status 0, and B is word 3.
        size_t sp = text.find(' ', start);
        if (w == n)
            return std::string(text.substr(start, sp == std::string_view::npos ? sp : sp - start));
        if (sp == std::string_view::npos) break;
        start = sp + 1;
    }
    status = 1;
    return {};
}

bool WholeNumber(std::string_view text, int low, int high, int& value) {
    int v = 0;
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), v);
    // from_chars takes a minus sign but neither a plus sign nor leading blanks, and reports
    // overflow as an error. Stopping before the end means a stray character followed the digits.
    if (text.empty() || error != std::errc() || end != text.data() + text.size()) return false;
    if (v < low || v > high) return false;
    value = v;
    return true;
}

double LeadingNumber(std::string_view text) {
    size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    // Copying just sign, digits and point keeps strtod from seeing forms it would also accept,
    // such as exponents: "1e5" gives 1.
    std::string number;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) number += text[i++];
    bool digits = false;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        number += text[i++];
        digits = true;
    }
    if (i < text.size() && text[i] == '.') {
        number += text[i++];
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            number += text[i++];
            digits = true;
        }
    }
    // A lone sign or point ends up here.
    if (!digits) return 0.0;
    return std::strtod(number.c_str(), nullptr);
}

std::string ReplaceAll(std::string_view text, std::string_view from, std::string_view to) {
    // An empty pattern would be found at the same position forever, and the loop below would not
    // end.
    if (from.empty()) return std::string(text);
    std::string out;
    size_t pos = 0;
    while (true) {
        size_t hit = text.find(from, pos);
        if (hit == std::string_view::npos) break;
        out.append(text.substr(pos, hit - pos));
        out.append(to);
        // Resuming behind the match keeps matches from overlapping: "aaa" with "aa" replaced by
        // "b" gives "ba".
        pos = hit + from.size();
    }
    out.append(text.substr(pos));
    return out;
}

std::string PadTo(std::string_view text, size_t width) {
    std::string out(text.substr(0, width));
    out.resize(width, ' ');
    return out;
}

}  // namespace mx
