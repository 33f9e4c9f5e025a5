#pragma once
// MURMURIX.CFG: 25 lines, the meaning of each given by its position alone (no keys, no
// comments).  ReadConfig turns it into Cfg, read-only afterwards (start-up switches
// CussBuffer off when MURMURIX.BAD is missing).
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/records.h"

namespace mx {

/// Parses the 25 lines of a configuration.  Throws RunError{62} naming the missing line when
/// fewer than 25 are given, RunError{6} naming the line when a number does not fit 16 bits.
/// `source` names the file in those messages.
Config ParseConfig(const std::vector<std::string>& lines, std::string_view source);

/// The path rule: cut/pad to 64, then Trim + "\" (or "/" for a Linux path) unless it already
/// ends in a separator.  The case is kept as written.
std::string ConfigPath(std::string_view line);

/// Reads and parses a configuration file (its first 25 lines).  Throws RunError{53} when it
/// is missing and the errors of ParseConfig.
Config LoadConfig(std::string_view path);

/// Trim of a configured directory, closed with a separator: the prefix to which file names
/// (in capitals) are appended.  Nothing is looked up here: opening a file finds it on disk.
std::string DirPrefix(std::string_view configured);

}  // namespace mx
