#include "files/drop_file.h"

#include <limits>
#include <optional>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr size_t kAlwaysRead = 31;  // lines 1-31 must be there
constexpr size_t kAliasLine = 36;
constexpr size_t kUserInfoLines = 18;

enum class Kind {
    ComPort,  // the 4th character of the raw line as a digit
    Number16,
    Number32,
    Char,        // first character of the trimmed line
    Text,        // cut or padded to its width
    Graphics,    // "GR" 1, "7E" -1, anything else 0
    PageLength,  // the number of the first two characters
    Skipped,
};

struct DropLine {
    const char* name;
    Kind kind;
    size_t width = 0;
    int16_t DropValues::*v16 = nullptr;
    int32_t DropValues::*v32 = nullptr;
    std::string DropValues::*text = nullptr;
};

// Line n of DOOR.SYS is kDropLines[n-1].  Lines without a member are read and discarded,
// but a number in them must still fit its type.
const DropLine kDropLines[kAliasLine] = {
    {"COM port", Kind::ComPort, 0, &DropValues::ComPort},
    {"connect rate", Kind::Number32, 0, nullptr, &DropValues::ConnectBaud},
    {"data bits", Kind::Number16, 0, &DropValues::DataBits},
    {"node number", Kind::Number16, 0, &DropValues::NodeNumber},
    {"port rate", Kind::Number32, 0, nullptr, &DropValues::PortBaud},
    {"a one-character flag", Kind::Char},
    {"a one-character flag", Kind::Char},
    {"a one-character flag", Kind::Char},
    {"a one-character flag", Kind::Char},
    {"caller name", Kind::Text, 25, nullptr, nullptr, &DropValues::CallerName},
    {"a text", Kind::Text, 40},
    {"a text", Kind::Text, 20},
    {"a text", Kind::Text, 20},
    {"a text", Kind::Text, 20},
    {"a text", Kind::Text, 20},
    {"a number", Kind::Number32},
    {"a text", Kind::Text, 10},
    {"a number", Kind::Number32},
    {"minutes left", Kind::Number32, 0, nullptr, &DropValues::MinutesLeft},
    {"graphics mode", Kind::Graphics, 0, &DropValues::GraphicsMode},
    {"page length", Kind::PageLength, 0, &DropValues::PageLength},
    {"a one-character flag", Kind::Char},
    {"a text", Kind::Text, 50},
    {"a one-character flag", Kind::Char},
    {"a text", Kind::Text, 10},
    {"a number", Kind::Number32},
    {"a one-character flag", Kind::Char},
    {"a number", Kind::Number32},
    {"a number", Kind::Number32},
    {"a number", Kind::Number32},
    {"a number", Kind::Number32},
    {"skipped", Kind::Skipped},
    {"skipped", Kind::Skipped},
    {"skipped", Kind::Skipped},
    {"skipped", Kind::Skipped},
    {"alias", Kind::Text, 25, nullptr, nullptr, &DropValues::DropAlias},
};

std::string where(std::string_view source, size_t lineNumber, const char* name) {
    return std::string(source) + ": line " + std::to_string(lineNumber) + " (" + name + ")";
}

std::string where(std::string_view source, size_t lineNumber) {
    return where(source, lineNumber, kDropLines[lineNumber - 1].name);
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Whether a trimmed text begins with a decimal number: an optional sign, then a digit.  What
// follows the digits ("38400,N,8,1") is left alone, as boards have always written it.
bool startsWithNumber(std::string_view text) {
    const size_t i = !text.empty() && (text[0] == '+' || text[0] == '-') ? 1 : 0;
    return i < text.size() && isDigit(text[i]);
}

// The decimal number at the start of a trimmed text: an optional sign and digits, 0 when
// there are none.  Returns false when it does not fit [low, high].
bool leadingInteger(std::string_view text, int64_t low, int64_t high, int64_t& value) {
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
    int64_t magnitude = 0;
    const int64_t limit = std::max(-low, high);
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        magnitude = magnitude * 10 + (text[i] - '0');
        if (magnitude > limit) return false;  // stop before the accumulator can overflow
    }
    value = negative ? -magnitude : magnitude;
    return value >= low && value <= high;
}

std::string shownValue(std::string_view text) {
    std::string shown;
    for (char c : text.substr(0, 24)) {
        const auto code = static_cast<unsigned char>(c);
        shown += code < 32 || code >= 127 ? '?' : c;
    }
    if (text.size() > 24) shown += "...";
    return shown;
}

// The number of a line.  A line that holds no number is an error that names it, where its
// value is used (`blankIsZero` false): read as 0, a minutes-left line of "lots" would end the
// visit as "time used up" and a node "abc" would be node 0.
int64_t number(std::string_view text, const std::string& where, int64_t low, int64_t high,
               bool blankIsZero = false) {
    if (!startsWithNumber(text) && !(blankIsZero && text.empty()))
        throw RunError(kErrBadSource, where +
                                          (text.empty() ? std::string(" is empty")
                                                        : " holds \"" + shownValue(text) + "\"") +
                                          ", which is not a number");
    int64_t value = 0;
    if (!leadingInteger(text, low, high, value)) {
        throw RunError(kErrOverflow, where + " holds \"" + shownValue(text) +
                                         "\", which does not fit " + std::to_string(low) + " to " +
                                         std::to_string(high));
    }
    return value;
}

int64_t number(std::string_view text, std::string_view source, size_t lineNumber, int64_t low,
               int64_t high, bool blankIsZero) {
    return number(text, where(source, lineNumber), low, high, blankIsZero);
}

void parseLine(DropValues& d, const std::string& raw, std::string_view source, size_t lineNumber) {
    const DropLine& line = kDropLines[lineNumber - 1];
    const std::string text = Trim(raw);
    switch (line.kind) {
        case Kind::ComPort: {
            // COM1: and COM1 alike; anything but a digit there is no port.
            char c = raw.size() >= 4 ? raw[3] : ' ';
            d.*line.v16 = static_cast<int16_t>(c >= '0' && c <= '9' ? c - '0' : 0);
            break;
        }
        case Kind::Number16: {
            int64_t v = number(text, source, lineNumber, std::numeric_limits<int16_t>::min(),
                               std::numeric_limits<int16_t>::max(), line.v16 == nullptr);
            if (line.v16) d.*line.v16 = static_cast<int16_t>(v);
            break;
        }
        case Kind::Number32: {
            int64_t v = number(text, source, lineNumber, std::numeric_limits<int32_t>::min(),
                               std::numeric_limits<int32_t>::max(), line.v32 == nullptr);
            if (line.v32) d.*line.v32 = static_cast<int32_t>(v);
            break;
        }
        case Kind::Graphics: {
            std::string word = Upper(text);
            d.*line.v16 = static_cast<int16_t>(word == "GR" ? 1 : word == "7E" ? -1 : 0);
            break;
        }
        case Kind::PageLength: {
            int64_t v = 0;
            leadingInteger(std::string_view(text).substr(0, 2), -9, 99, v);
            d.*line.v16 = static_cast<int16_t>(v);
            break;
        }
        case Kind::Text:
            // A blank alias is no alias: padding lines after the last one a board writes must
            // not give the caller a handle of spaces.
            if (line.text == &DropValues::DropAlias)
                d.DropAlias = text.empty() ? std::string() : PadTo(text, line.width);
            else if (line.text)
                d.*line.text = PadTo(text, line.width);
            if (line.text == &DropValues::CallerName) d.WholeName = text;
            break;
        case Kind::Char:
        case Kind::Skipped:
            break;
    }
}

// The drop file the INIT switch stands in for: a local caller on node 1.
const std::vector<std::string> kTestDropFile = {
    "COM0:",
    "38400",
    "8",
    "1",
    "1",
    "Y",
    "N",
    "Y",
    "N",
    "JANE DOE",
    "SPRINGFIELD, IL",
    "217-555-0143",
    "217-555-0143",
    "7391",
    "SYSOP",
    "123",
    "04-16-1993",
    "3600",
    "60",
    "GR",
    "24",
    "N",
    "1",
    "1",
    "01-01-1999",
    "1",
    "Z",
    "1",
    "1",
    "1024",
    "10",
};

// DOOR32.SYS, line by line.
enum class Door32Line {
    CommType = 1,
    Handle,
    Baud,
    BoardName,
    UserRecord,
    RealName,
    Alias,
    Security,
    MinutesLeft,
    Emulation,
    Node,
};
constexpr size_t kDoor32Lines = 11;
const char* const kDoor32Names[kDoor32Lines] = {
    "comm type",
    "comm port or socket handle",
    "baud rate",
    "board software",
    "user record number",
    "real name",
    "handle",
    "security level",
    "minutes left",
    "emulation",
    "node number",
};

std::string bareName(std::string_view path) {
    const size_t slash = path.find_last_of("/\\");
    return Upper(slash == std::string_view::npos ? path : path.substr(slash + 1));
}

}  // namespace

DropValues ParseDoor32(const std::vector<std::string>& lines, std::string_view source) {
    auto at = [&](Door32Line line) { return static_cast<size_t>(line); };
    auto whereLine = [&](Door32Line line) {
        return where(source, at(line), kDoor32Names[at(line) - 1]);
    };
    if (lines.size() < kDoor32Lines) {
        const auto missing = static_cast<Door32Line>(lines.size() + 1);
        throw RunError(kErrInputPastEnd, whereLine(missing) + " is missing; the file has " +
                                             std::to_string(lines.size()) +
                                             (lines.size() == 1 ? " line" : " lines"));
    }
    auto text = [&](Door32Line line) { return Trim(lines[at(line) - 1]); };
    auto num = [&](Door32Line line, int64_t low, int64_t high) {
        return number(text(line), whereLine(line), low, high);
    };
    constexpr int64_t k16 = std::numeric_limits<int16_t>::max(),
                      k32 = std::numeric_limits<int32_t>::max();

    DropValues d;
    d.CommType = static_cast<int16_t>(num(Door32Line::CommType, 0, 2));
    const auto handle = static_cast<int32_t>(num(Door32Line::Handle, -k32 - 1, k32));
    d.ConnectBaud = d.PortBaud = static_cast<int32_t>(num(Door32Line::Baud, -k32 - 1, k32));
    num(Door32Line::UserRecord, -k32 - 1, k32);
    d.WholeName = text(Door32Line::RealName);
    d.CallerName = PadTo(d.WholeName, 25);
    const std::string alias = text(Door32Line::Alias);
    d.DropAlias = alias.empty() ? std::string() : PadTo(alias, 25);
    num(Door32Line::Security, -k32 - 1, k32);
    d.MinutesLeft = static_cast<int32_t>(num(Door32Line::MinutesLeft, -k32 - 1, k32));
    d.GraphicsMode = num(Door32Line::Emulation, -k16 - 1, k16) > 0 ? 1 : 0;
    d.NodeNumber = static_cast<int16_t>(num(Door32Line::Node, -k16 - 1, k16));
    // A serial or telnet caller is a remote one, on the connection MXPORT or the handle names.
    d.ComPort = d.CommType == 0 ? 0 : 1;
    if (d.CommType == 2) d.SocketHandle = handle;
    d.DataBits = 8;
    d.PageLength = 0;
    d.PageLengthGiven = false;
    return d;
}

DropFileKind DropFileKindOf(std::string_view name, const std::vector<std::string>& lines) {
    // The content first, where it is plain: DOOR.SYS begins with its COM port, DOOR32.SYS
    // with a comm type digit and is far shorter than the 31 lines of a DOOR.SYS.
    const std::string first = lines.empty() ? std::string() : Upper(Trim(lines[0]));
    if (first.rfind("COM", 0) == 0) return DropFileKind::DoorSys;
    const bool digit = first.size() == 1 && first[0] >= '0' && first[0] <= '9';
    if (digit && lines.size() < kAlwaysRead) return DropFileKind::Door32;
    return bareName(name) == "DOOR32.SYS" ? DropFileKind::Door32 : DropFileKind::DoorSys;
}

const char* DropFileKindName(DropFileKind kind) {
    return kind == DropFileKind::Door32 ? "DOOR32.SYS" : "DOOR.SYS";
}

DropValues ParseDropFile(const std::vector<std::string>& lines, std::string_view source) {
    if (lines.size() < kAlwaysRead) {
        throw RunError(kErrInputPastEnd,
                       where(source, lines.size() + 1) + " is missing; the file has " +
                           std::to_string(lines.size()) + (lines.size() == 1 ? " line" : " lines"));
    }
    DropValues d;
    for (size_t n = 1; n <= kAlwaysRead; ++n) parseLine(d, lines[n - 1], source, n);
    // Lines 32 to 36 only when the file goes on; a file that ends before 36 has no alias.
    if (lines.size() >= kAliasLine) parseLine(d, lines[kAliasLine - 1], source, kAliasLine);
    return d;
}

DropValues LoadDropFile(std::string_view path) {
    LineReader reader(path);
    std::vector<std::string> lines;
    while (lines.size() < kAliasLine && !reader.AtEnd()) lines.push_back(reader.ReadLine());
    if (DropFileKindOf(path, lines) == DropFileKind::Door32)
        return ParseDoor32(lines, reader.Path());
    return ParseDropFile(lines, reader.Path());
}

DropFileGlimpse GlimpseDropFile(std::string_view path) {
    DropFileGlimpse seen;
    try {
        LineReader reader(path);
        std::vector<std::string> lines;
        while (lines.size() < kAlwaysRead && !reader.AtEnd()) lines.push_back(reader.ReadLine());
        // A whole number of a line, or nothing.
        auto value = [&](size_t line, int64_t high) -> std::optional<int> {
            if (lines.size() < line) return std::nullopt;
            const std::string text = Trim(lines[line - 1]);
            int64_t v = 0;
            if (!startsWithNumber(text) || !leadingInteger(text, 0, high, v)) return std::nullopt;
            return static_cast<int>(v);
        };
        constexpr int64_t k16 = std::numeric_limits<int16_t>::max();
        if (DropFileKindOf(path, lines) == DropFileKind::Door32) {
            if (value(1, 2) == 2)
                seen.socket = value(2, std::numeric_limits<int32_t>::max()).value_or(-1);
            seen.node = value(static_cast<size_t>(Door32Line::Node), k16).value_or(0);
        } else {
            seen.node = value(4, k16).value_or(0);
        }
    } catch (const std::exception&) {
    }
    return seen;
}

std::string WholeCallerName(const DropValues& d) {
    return TrimUpper(d.WholeName.empty() ? d.CallerName : d.WholeName);
}

DropValues TestDropValues() { return ParseDropFile(kTestDropFile, "DUMMY DOOR.SYS"); }

UserInfoFile LoadUserInfo(std::string_view path) {
    LineReader reader(path);
    UserInfoFile file;
    size_t count = 0;
    while (count < kUserInfoLines && !reader.AtEnd()) file.lines[count++] = reader.ReadLine();
    file.complete = count == kUserInfoLines;
    return file;
}

}  // namespace mx
