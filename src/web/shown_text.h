#pragma once
// Texts of the board as a browser shows them.  Inside the board a text is CP437 bytes with
// colour codes ("@0C@": background and foreground as two hexadecimal digits, as the output
// writer reads them); the page gets Unicode and colours, and never markup: a coloured text is
// a list of runs (a colour and UTF-8 characters) that the page puts into elements as text, and
// everything that is written into HTML or JSON here goes through the escapes below, so that a
// handle, a title or a line holding "<script>" is shown as those characters.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

/// A stretch of text in one colour: PC colour numbers 0-15 (7 is the light grey a text starts
/// in, as on a caller's screen; a background of 8 or more shows black, as there).
struct ColourRun {
    int fg = 7;
    int bg = 0;
    std::string text;  // UTF-8
};

/// CP437 text as UTF-8: each byte as the character a PC shows for it.  Codes stay as they are.
std::string Utf8Of(std::string_view cp437);
/// CP437 text with colour codes as runs: the codes of two characters set the colour, the
/// others (@CLS@, @BEEP@, @PAUSE@) show nothing; runs of one colour are joined, and empty
/// ones left out.  `fg` and `bg` are the colour the text starts in.
std::vector<ColourRun> ColourRuns(std::string_view cp437, int fg = 7, int bg = 0);
/// A name or title of the board as plain UTF-8: its codes removed, trimmed.
std::string PlainText(std::string_view cp437);

/// Text for HTML: & < > " ' as character references.
std::string HtmlEscape(std::string_view utf8);
/// A JSON string literal, quotes included.  Besides what JSON requires, < > & and the two
/// Unicode line separators are escaped, so the literal is safe inside HTML and script too;
/// bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view utf8);
/// Runs as a JSON array: [[fg,bg,"text"],...].
std::string JsonRuns(const std::vector<ColourRun>& runs);

/// Text a browser sent (UTF-8) as CP437 for the ring: characters without a CP437 form become
/// "?", controls and the two marks a caller can never type (the colour code's "@" and the
/// control message's byte 128) are left out.
std::string Cp437OfTyped(std::string_view utf8);

}  // namespace mx
