/*
 * Builds and splits control texts over one word table whose index is the enumeration's value:
 * sending looks a word up by position, receiving searches for the word to get the position back.
 */
#include "files/control_message.h"

#include <array>

namespace mx {
namespace {

// In the order of the enumeration.
constexpr std::array<std::string_view, static_cast<size_t>(Control::Unknown)> kWords = {
    "AWAKE",        "HAIL",     "INVITE",     "UNINVITE",  "IGNORE",     "UNIGNORE",
    "BROADCAST",    "PAGE",     "GIVETIME",   "FORCED",    "EVAC",       "DROP USER",
    "REMOVE USER",  "IDCHANGE", "NEWUSER",    "ERROROUT",  "A1",         "A2",
    "A3",           "ROOMLOCK", "ROOMUNLOCK", "ROOMENTER", "ROOMEXIT",   "CONFIG",
    "RETURNCONFIG", "ENTRANCE", "EXIT",       "OUTOFTIME", "NO CARRIER", "NETWHISPER",
};

}  // namespace

std::string_view ControlWord(Control type) {
    const auto i = static_cast<size_t>(type);
    // Unknown's value equals the table's size, so this bound gives it an empty word.
    return i < kWords.size() ? kWords[i] : std::string_view();
}

std::string ControlText(Control type, std::string_view argument) {
    std::string text(ControlWord(type));
    text += kControlMark;
    text += argument;
    return text;
}

std::optional<ControlMessage> ParseControl(std::string_view text) {
    // Only the first mark splits the text; later ones stay in the argument.
    const size_t mark = text.find(kControlMark);
    if (mark == std::string_view::npos) return std::nullopt;
    ControlMessage message;
    message.word = std::string(text.substr(0, mark));
    message.argument = std::string(text.substr(mark + 1));
    // The match is exact, case and spaces included: "PAGE" is found at 7, Control::Page, while
    // "page" stays Unknown but is still returned.
    for (size_t i = 0; i < kWords.size(); ++i) {
        if (kWords[i] == message.word) {
            message.type = static_cast<Control>(i);
            break;
        }
    }
    return message;
}

}  // namespace mx
