#include "chat/split_at_width.h"

namespace mx {

namespace {

// Stands for "no further space" once at least one space has been seen: beyond any width.
constexpr size_t kBeyondLine = 32767;

std::string trimRight(std::string_view text) {
    size_t e = text.size();
    while (e > 0 && text[e - 1] == ' ') --e;
    return std::string(text.substr(0, e));
}

std::string trimLeft(std::string_view text) {
    size_t b = 0;
    while (b < text.size() && text[b] == ' ') ++b;
    return std::string(text.substr(b));
}

}  // namespace

void SplitAtWidth(std::string_view text, std::string& first, std::string& rest, int width) {
    first.clear();
    rest.clear();
    // p and q are 1-based positions of spaces; p is the last space visited, 0 before any.
    size_t p = 0;
    while (true) {
        size_t next = text.find(' ', p);  // the first space after position p
        size_t q = next != std::string_view::npos ? next + 1 : (p == 0 ? 0 : kBeyondLine);
        if (p == 0 && q == 0) {
            first = std::string(text);
            return;
        }
        if (width <= 0 || q >= static_cast<size_t>(width) || q == kBeyondLine) {
            first = trimRight(text.substr(0, p));
            rest = trimLeft(text.substr(p));
            return;
        }
        p = q;
    }
}

}  // namespace mx
