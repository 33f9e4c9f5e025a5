#pragma once
// The editing keys of every line the caller types (the chat's input line and InputLine): BS,
// DEL (most Linux and telnet clients send it for Backspace) and the Delete key erase the last
// character, Ctrl-U clears the line, Ctrl-W erases the last word, and Up brings back the last
// line the caller sent in the chat (Session::caller.LastLine).
#include <cstddef>
#include <string_view>

namespace mx {

enum class LineEdit { None, Erase, ClearLine, EraseWord, Recall };

/// What a key (as GetKey and the ports give it) does to a line; None for every other key.
LineEdit LineEditOf(std::string_view key);
/// How many characters Ctrl-W takes from the end of the line: the blanks there, then the
/// word before them.
size_t WordEraseLength(std::string_view line);

}  // namespace mx
