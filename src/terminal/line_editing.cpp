/*
 * Maps a key to the line edit it asks for and measures a word erase; the line itself is changed by
 * the code that calls these.
 */
#include "terminal/line_editing.h"

#include "platform/keyboard_decoder.h"

namespace mx {

LineEdit LineEditOf(std::string_view key) {
    if (key.size() == 2 && key[0] == '\0') {
        if (static_cast<uint8_t>(key[1]) == kScanDelete) return LineEdit::Erase;
        if (static_cast<uint8_t>(key[1]) == kScanUp) return LineEdit::Recall;
        return LineEdit::None;
    }
    if (key.size() != 1) return LineEdit::None;
    switch (key[0]) {
        case '\b':
        case '\x7f':
            return LineEdit::Erase;
        case '\x15':  // Ctrl-U
            return LineEdit::ClearLine;
        case '\x17':  // Ctrl-W
            return LineEdit::EraseWord;
        default:
            return LineEdit::None;
    }
}

size_t WordEraseLength(std::string_view line) {
    size_t end = line.size();
    while (end > 0 && line[end - 1] == ' ') --end;
    while (end > 0 && line[end - 1] != ' ') --end;
    // For "say hi  " (8 characters) end goes to 6, then to 4: 4 characters are erased and "say "
    // stays.
    return line.size() - end;
}

}  // namespace mx
