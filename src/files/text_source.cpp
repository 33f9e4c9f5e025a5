/*
 * Converts the numbered texts between their editable source lines and the fixed-size records of
 * the table, in both directions. One direction parses lines into a map from number to text and
 * lays that map out as records; the other cuts a table into records and prints them as lines. The
 * ordered map is the meeting point, so output follows the text numbers, and comments or blank
 * lines do not survive a round trip. Malformed source is refused with a RunError, while a damaged
 * record is read as far as it goes.
 */
#include "files/text_source.h"

#include <algorithm>

#include "files/text_table.h"
#include "ground/errors.h"

namespace mx {
namespace {

// Text numbers are 16-bit signed and start at 1.
constexpr long kMaxTextNumber = 32767;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

std::string lineError(std::string_view name, int line, const std::string& what) {
    return std::string(name) + " line " + std::to_string(line) + ": " + what;
}

// The start of a bad line as it can be printed in a message.
std::string quoted(std::string_view line) {
    std::string out = "\"";
    // The cast keeps bytes from 128 up, negative where char is signed, from being taken for
    // control characters.
    for (char c : line.substr(0, 24)) out += (static_cast<unsigned char>(c) < 32) ? '?' : c;
    if (line.size() > 24) out += "...";
    return out + "\"";
}

}  // namespace

std::string RecordText(std::span<const uint8_t> record) {
    if (record.empty()) return {};
    // Clamped twice: a length byte of 200 gives 128, and a record cut to 11 bytes gives at most
    // 10. The empty check above keeps size() - 1 from wrapping round.
    size_t length = std::min<size_t>(record[0], kTextMaxLength);
    length = std::min(length, record.size() - 1);
    return std::string(reinterpret_cast<const char*>(record.data() + 1), length);
}

std::map<int, std::string> ParseTextSource(std::string_view source, std::string_view name) {
    std::map<int, std::string> texts;
    std::map<int, int> givenOn;
    int lineNumber = 0;
    size_t pos = 0;
    while (pos < source.size()) {
        const size_t end = source.find('\n', pos);
        std::string_view line =
            end == std::string_view::npos ? source.substr(pos) : source.substr(pos, end - pos);
        // A last line without a line end moves pos to the end of the source, which stops the loop.
        pos = end == std::string_view::npos ? source.size() : end + 1;
        ++lineNumber;
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        const size_t start = line.find_first_not_of(" \t");
        if (start == std::string_view::npos || line[start] == '#') continue;
        if (!isDigit(line[start]))
            throw RunError(kErrBadSource,
                           lineError(name, lineNumber,
                                     quoted(line.substr(start)) +
                                         " does not start with a text number; an entry is "
                                         "\"number text\" and a comment starts with #"));
        size_t digitsEnd = start;
        long number = 0;
        while (digitsEnd < line.size() && isDigit(line[digitsEnd])) {
            // Digits stop being added once the number is past the limit, so a long run cannot
            // overflow: 99999999 stays at 99999 and is refused below, while the message still
            // quotes all its digits.
            if (number <= kMaxTextNumber) number = number * 10 + (line[digitsEnd] - '0');
            ++digitsEnd;
        }
        const std::string numberText(line.substr(start, digitsEnd - start));
        if (number < 1 || number > kMaxTextNumber)
            throw RunError(kErrOverflow,
                           lineError(name, lineNumber,
                                     "text number " + numberText +
                                         " is out of range; texts are numbered 1 to " +
                                         std::to_string(kMaxTextNumber)));
        const int n = static_cast<int>(number);
        std::string_view text;
        if (digitsEnd < line.size()) {
            if (line[digitsEnd] != ' ')
                throw RunError(kErrBadSource,
                               lineError(name, lineNumber,
                                         "text " + std::to_string(n) +
                                             ": the number must be followed by one space and "
                                             "the text"));
            // Only one space is the separator; further ones belong to the text, so "5  hi" gives "
            // hi". A bare "5" is an entry with an empty text.
            text = line.substr(digitsEnd + 1);
        }
        if (text.size() > kTextMaxLength)
            throw RunError(kErrOverflow, lineError(name, lineNumber,
                                                   "text " + std::to_string(n) + " is " +
                                                       std::to_string(text.size()) +
                                                       " bytes long; a text holds at most " +
                                                       std::to_string(kTextMaxLength)));
        // Checked before storing, as the assignment below would silently replace the earlier text.
        if (auto seen = givenOn.find(n); seen != givenOn.end())
            throw RunError(kErrBadSource,
                           lineError(name, lineNumber,
                                     "text " + std::to_string(n) + " is already given on line " +
                                         std::to_string(seen->second)));
        givenOn[n] = lineNumber;
        texts[n] = std::string(text);
    }
    return texts;
}

std::string CompileTextTable(const std::map<int, std::string>& texts) {
    // The map is in ascending order, so the first match from the back is the highest number, which
    // sets the table's size: texts 1 and 3 make 3 * 129 = 387 bytes, with record 2 left zero.
    auto last =
        std::find_if(texts.rbegin(), texts.rend(), [](const auto& t) { return t.first >= 1; });
    if (last == texts.rend()) return {};
    std::string table(static_cast<size_t>(last->first) * kTextRecordSize, '\0');
    for (const auto& [n, text] : texts) {
        if (n < 1) continue;
        // A map not built by ParseTextSource may hold longer texts; they are cut to fit, so that
        // none runs into the next record.
        const size_t length = std::min(text.size(), kTextMaxLength);
        const size_t at = static_cast<size_t>(n - 1) * kTextRecordSize;
        table[at] = static_cast<char>(length);
        table.replace(at + 1, length, text, 0, length);
    }
    return table;
}

std::map<int, std::string> DecompileTextTable(std::string_view table) {
    std::map<int, std::string> texts;
    const auto* bytes = reinterpret_cast<const uint8_t*>(table.data());
    int n = 1;
    for (size_t at = 0; at < table.size() && n <= kMaxTextNumber; at += kTextRecordSize, ++n) {
        // The last record may be short, so the span ends with the table rather than reading past
        // it.
        std::string text = RecordText(
            std::span<const uint8_t>(bytes + at, std::min(kTextRecordSize, table.size() - at)));
        if (!text.empty()) texts[n] = std::move(text);
    }
    return texts;
}

std::string FormatTextSource(const std::map<int, std::string>& texts) {
    std::string out;
    for (const auto& [n, text] : texts) {
        // The rest of such a text would be parsed as a separate line.
        if (text.find_first_of("\r\n") != std::string::npos)
            throw RunError(kErrBadSource,
                           "text " + std::to_string(n) +
                               " holds a line-break byte (10 or 13), which a one-line entry "
                               "cannot carry");
        out += std::to_string(n);
        out += ' ';
        out += text;
        out += '\n';
    }
    return out;
}

}  // namespace mx
