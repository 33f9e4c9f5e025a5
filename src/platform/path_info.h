#pragma once
// What start-up asks about a path before it reads anything: whether it is a directory, when a
// file was last written, and where the process runs.  Paths resolve as dos_files.h resolves
// them (drive letters, either separator, any case).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

/// True when the path names a directory.
bool IsDirectory(std::string_view path);
/// The file's modification time in nanoseconds since the epoch; none when it does not exist.
std::optional<int64_t> ModifiedTime(std::string_view path);
/// The working directory of the process; empty when it cannot be told.
std::string CurrentDirectory();

}  // namespace mx
