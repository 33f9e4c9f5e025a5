#pragma once
// DOOR.SYS, the drop file the board leaves in the current directory, and the optional
// 18-line USERINFO.DAT.  Boards on Linux write LF or CR LF line ends, some write "COM1"
// without the colon, some stop after line 31 or pad with blank lines: all read the same.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "ground/records.h"

namespace mx {

/// Parses the lines of a drop file.  Throws RunError{62} naming the missing line, or
/// RunError{6} naming the line whose number is too large for its field.
DropValues ParseDropFile(const std::vector<std::string>& lines, std::string_view source);

/// Reads and parses a drop file (its first 36 lines).  Throws RunError{53} when it is missing
/// and the errors of ParseDropFile.
DropValues LoadDropFile(std::string_view path);
/// The built-in test values of the INIT switch: a local caller on node 1.
DropValues TestDropValues();
/// The lines of a USERINFO.DAT: its first 18, complete when it has all of them.
struct UserInfoFile {
    std::array<std::string, 18> lines;
    bool complete = false;
};
/// Throws RunError{53} when the file is missing.
UserInfoFile LoadUserInfo(std::string_view path);

}  // namespace mx
