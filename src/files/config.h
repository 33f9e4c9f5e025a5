#pragma once
// MURMURIX.CFG: 25 lines, the meaning of each given by its position alone (no keys, no
// comments).  ReadConfig turns it into Cfg, read-only afterwards (start-up switches
// CussBuffer off when MURMURIX.BAD is missing).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Session;

struct Config {
    std::string RamPath;        // 64 characters, space-padded; TrimUpper ends in "\"
    int16_t MaxNodes = 0;
    int16_t MaxMsg = 0;
    int16_t SimpleTimeOut = 0;  // seconds
    int16_t ComplexTimeOut = 0; // seconds
    std::string DataPath;
    std::string MXPath;
    int16_t CussBuffer = 1;
    int16_t TimePercent = 100;
    int16_t HandShaking = 2;    // 0 none, 1 XON/XOFF, 2 CTS/RTS, 3 both
    int16_t StatusLine = 1;
    int16_t MaxGiveTime = -1;   // -1: giving time is off
    int16_t FileLocking = 1;
    int16_t FileLogging = 1;
    int16_t UseFOSSIL = 0;
    int16_t GenderColor = 0;
    int16_t DVSupport = 0;
    int16_t HideReals = 0;
    int16_t UseAlias = 0;
};

/// Parses the 25 lines of a configuration.  Throws RunError{62} naming the missing line when
/// fewer than 25 are given, RunError{6} naming the line when a number does not fit 16 bits.
/// `source` names the file in those messages.
Config ParseConfig(const std::vector<std::string>& lines, std::string_view source);

/// The path rule: cut/pad to 64, then TrimUpper + "\" unless it already ends in one.
std::string ConfigPath(std::string_view line);

/// Reads HomeDir + "MURMURIX.CFG" into s.Cfg, or ends the program ("Error: File Not Found.").
void ReadConfig(Session& s);

/// TrimUpper of a configured directory: the prefix to which file names are appended.
std::string DirPrefix(std::string_view configured);

}  // namespace mx
