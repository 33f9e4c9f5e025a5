#pragma once
// DOOR.SYS, the drop file the board leaves in the current directory, and the optional
// 18-line USERINFO.DAT.  Boards on Linux write LF or CR LF line ends, some write "COM1"
// without the colon, some stop after line 31 or pad with blank lines: all read the same.
#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mx {

struct Session;

struct DropValues {
    int16_t ComPort = 0;
    int32_t ConnectBaud = 0;
    int16_t DataBits = 8;
    int16_t NodeNumber = 0;
    int32_t PortBaud = 0;
    std::string CallerName;    // 25 characters, space-padded
    int32_t MinutesLeft = 0;
    int16_t GraphicsMode = 0;  // 1 "GR", -1 "7E", 0 plain
    int16_t PageLength = 0;
    std::string DropAlias;     // 25 characters, empty when the file has none
    std::array<std::string, 18> UserInfoLines;
    int16_t UserInfoValid = 0;
};

/// Parses the lines of a drop file.  Throws RunError{62} naming the missing line, or
/// RunError{6} naming the line whose number is too large for its field.
DropValues ParseDropFile(const std::vector<std::string>& lines, std::string_view source);

/// Reads DOOR.SYS from the current directory into s.drop, or ends the program.
void ReadDropFile(Session& s);
/// The built-in test values of the INIT switch.
void MakeTestDropFile(Session& s);
/// Reads USERINFO.DAT from the current directory when it exists.
void ReadUserInfo(Session& s);

}  // namespace mx
