/*
 * Cuts form bodies and cookie headers into names and values: fields are split at & and = before
 * their escapes are decoded, so an escaped separator stays inside its value, while cookie values
 * come back undecoded.
 */
#include "web/http_forms.h"

#include "util/strings.h"

namespace mx {
namespace {

std::string decoded(std::string_view s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') {
            out += ' ';
        } else if (s[i] == '%' && i + 2 < s.size() && HexDigitValue(s[i + 1]) >= 0 &&
                   HexDigitValue(s[i + 2]) >= 0) {
            // "%21" gives 2 * 16 + 1 = 33, the character "!".
            out += static_cast<char>(HexDigitValue(s[i + 1]) * 16 + HexDigitValue(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

}  // namespace

std::map<std::string, std::string> FormFields(std::string_view encoded) {
    std::map<std::string, std::string> fields;
    size_t at = 0;
    // An empty input or a trailing & gives an empty pair here, which is skipped.
    while (at <= encoded.size()) {
        size_t end = encoded.find('&', at);
        if (end == std::string_view::npos) end = encoded.size();
        const std::string_view pair = encoded.substr(at, end - at);
        if (!pair.empty()) {
            // With no "=", the whole pair is the name and the value is empty.
            const size_t equals = pair.find('=');
            const std::string name = decoded(pair.substr(0, equals));
            const std::string value =
                equals == std::string_view::npos ? std::string() : decoded(pair.substr(equals + 1));
            fields.emplace(name, value);
        }
        at = end + 1;
    }
    return fields;
}

std::string CookieValue(std::string_view header, std::string_view name) {
    size_t at = 0;
    while (at < header.size()) {
        size_t end = header.find(';', at);
        if (end == std::string_view::npos) end = header.size();
        const std::string item = Trim(header.substr(at, end - at));
        const size_t equals = item.find('=');
        // The whole name must match, case included; a later "=" stays in the value.
        if (equals != std::string::npos && std::string_view(item).substr(0, equals) == name)
            return item.substr(equals + 1);
        at = end + 1;
    }
    return {};
}

}  // namespace mx
