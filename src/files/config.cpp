#include "files/config.h"

#include <algorithm>
#include <cmath>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr size_t kConfigLines = 25;
constexpr size_t kPathWidth = 64;

enum class Rule {
    Path,         // cut/pad to 64, then a closing "\" unless there is one
    Number,       // the leading decimal number, rounded, 16-bit
    OnUnlessOff,  // "OFF" gives 0, anything else 1
    OffUnlessOn,  // "ON" gives 1, anything else 0
    HandShaking,  // NONE 0, XON/XOFF 1, CTS/RTS 2, BOTH 3, anything else 2
    GiveTime,     // "OFF" gives -1, anything else a number
    RecentLines,  // a blank line gives the default, a number below 0 counts as 0
    Reserved,     // must be present; the value is free
};

struct LineRule {
    const char* name;
    Rule rule;
    std::string Config::*path;
    int16_t Config::*value;
};

// The meaning of each line is given by its position alone.
const LineRule kLineRules[kConfigLines] = {
    {"RAM directory", Rule::Path, &Config::RamPath, nullptr},
    {"number of nodes", Rule::Number, nullptr, &Config::MaxNodes},
    {"message records", Rule::Number, nullptr, &Config::MaxMsg},
    {"prompt time-out", Rule::Number, nullptr, &Config::SimpleTimeOut},
    {"chat time-out", Rule::Number, nullptr, &Config::ComplexTimeOut},
    {"data directory", Rule::Path, &Config::DataPath, nullptr},
    {"board directory", Rule::Path, &Config::MXPath, nullptr},
    {"language filter", Rule::OnUnlessOff, nullptr, &Config::CussBuffer},
    {"time percent", Rule::Number, nullptr, &Config::TimePercent},
    {"handshaking", Rule::HandShaking, nullptr, &Config::HandShaking},
    {"status line", Rule::OnUnlessOff, nullptr, &Config::StatusLine},
    {"most minutes given", Rule::GiveTime, nullptr, &Config::MaxGiveTime},
    {"file locking", Rule::OnUnlessOff, nullptr, &Config::FileLocking},
    {"file logging", Rule::OnUnlessOff, nullptr, &Config::FileLogging},
    {"FOSSIL driver", Rule::OffUnlessOn, nullptr, &Config::UseFOSSIL},
    {"gender colour", Rule::OffUnlessOn, nullptr, &Config::GenderColor},
    {"DESQview support", Rule::OffUnlessOn, nullptr, &Config::DVSupport},
    {"hide real names", Rule::OffUnlessOn, nullptr, &Config::HideReals},
    {"use alias", Rule::OffUnlessOn, nullptr, &Config::UseAlias},
    {"recent lines", Rule::RecentLines, nullptr, &Config::RecentLines},
    {"neutral pronouns", Rule::OffUnlessOn, nullptr, &Config::NeutralPronouns},
    {"reserved", Rule::Reserved, nullptr, nullptr},
    {"reserved", Rule::Reserved, nullptr, nullptr},
    {"reserved", Rule::Reserved, nullptr, nullptr},
    {"reserved", Rule::Reserved, nullptr, nullptr},
};

std::string where(std::string_view source, size_t lineNumber, const LineRule& rule) {
    return std::string(source) + ": line " + std::to_string(lineNumber) + " (" + rule.name + ")";
}

// A line quoted in a message: short enough for one screen line.
std::string quoted(std::string_view line) {
    std::string t = Trim(line);
    if (t.size() > 24) t = t.substr(0, 24) + "...";
    return "\"" + t + "\"";
}

int16_t number16(std::string_view line, std::string_view source, size_t lineNumber,
                 const LineRule& rule) {
    double rounded = std::round(LeadingNumber(line));
    if (!(rounded >= -32768.0 && rounded <= 32767.0))
        throw RunError(kErrOverflow, where(source, lineNumber, rule) + " holds " + quoted(line) +
                                         ", which does not fit -32768 to 32767");
    return static_cast<int16_t>(rounded);
}

int16_t handShaking(const std::string& word) {
    if (word == "NONE") return 0;
    if (word == "XON/XOFF") return 1;
    if (word == "CTS/RTS") return 2;
    if (word == "BOTH") return 3;
    return 2;
}

bool endsInSeparator(const std::string& path) {
    // A Linux directory written with a closing "/" is already closed.
    return !path.empty() && (path.back() == '\\' || path.back() == '/');
}

}  // namespace

std::string ConfigPath(std::string_view line) {
    std::string field = PadTo(line, kPathWidth);
    // Kept as written: a directory is found as written first (platform/dos_paths.h), and the
    // messages name it as it is.
    std::string trimmed = Trim(field);
    // A Linux directory (written with "/" and no "\\") is closed the Linux way.
    const bool linuxPath =
        trimmed.find('/') != std::string::npos && trimmed.find('\\') == std::string::npos;
    if (!endsInSeparator(trimmed)) field = PadTo(trimmed + (linuxPath ? "/" : "\\"), kPathWidth);
    return field;
}

std::string DirPrefix(std::string_view configured) {
    // A directory that used up all 64 characters of its field has no room for its closing
    // separator; file names are still appended inside it, never onto its last name.
    std::string prefix = Trim(configured);
    if (!prefix.empty() && !endsInSeparator(prefix)) {
        const bool linuxPath =
            prefix.find('/') != std::string::npos && prefix.find('\\') == std::string::npos;
        prefix += linuxPath ? '/' : '\\';
    }
    return prefix;
}

Config ParseConfig(const std::vector<std::string>& lines, std::string_view source) {
    if (lines.size() < kConfigLines) {
        size_t missing = lines.size() + 1;
        throw RunError(kErrInputPastEnd, where(source, missing, kLineRules[missing - 1]) +
                                             " is missing; the file has " +
                                             std::to_string(lines.size()) +
                                             (lines.size() == 1 ? " line" : " lines"));
    }
    Config cfg;
    for (size_t i = 0; i < kConfigLines; ++i) {
        const LineRule& rule = kLineRules[i];
        const std::string& line = lines[i];
        const std::string word = TrimUpper(line);
        switch (rule.rule) {
            case Rule::Path:
                cfg.*rule.path = ConfigPath(line);
                break;
            case Rule::Number:
                cfg.*rule.value = number16(line, source, i + 1, rule);
                break;
            case Rule::OnUnlessOff:
                cfg.*rule.value = word == "OFF" ? 0 : 1;
                break;
            case Rule::OffUnlessOn:
                cfg.*rule.value = word == "ON" ? 1 : 0;
                break;
            case Rule::HandShaking:
                cfg.*rule.value = handShaking(word);
                break;
            case Rule::GiveTime:
                cfg.*rule.value = word == "OFF" ? -1 : number16(line, source, i + 1, rule);
                break;
            case Rule::RecentLines:
                // The line was reserved before it had a meaning: left blank it keeps the
                // default.  0 (or less) switches the recent lines off.
                if (!word.empty())
                    cfg.*rule.value = std::max<int16_t>(0, number16(line, source, i + 1, rule));
                break;
            case Rule::Reserved:
                break;
        }
    }
    return cfg;
}

Config LoadConfig(std::string_view path) {
    LineReader reader(path);
    std::vector<std::string> lines;
    // Lines after the 25th are never read.
    while (lines.size() < kConfigLines && !reader.AtEnd()) lines.push_back(reader.ReadLine());
    return ParseConfig(lines, reader.Path());
}

}  // namespace mx
