#pragma once
// The drop file the board leaves for the door, DOOR.SYS or DOOR32.SYS, and the optional
// 18-line USERINFO.DAT.  Boards on Linux write LF or CR LF line ends, some write "COM1"
// without the colon, some stop after line 31 or pad with blank lines, some write door32.sys
// in lower case: all read the same.
//
// DOOR32.SYS has eleven lines:
//    1 comm type: 0 local, 1 serial line, 2 telnet socket
//    2 comm port or socket handle (for comm type 2: the caller's socket, an inherited
//      descriptor on Linux)
//    3 baud rate                          7 handle or alias
//    4 board software's name              8 security level
//    5 user record number                 9 minutes left
//    6 real name                         10 emulation: 0 ASCII, 1 ANSI, 2 Avatar, 3 RIP, 4 max
//                                        11 node number
// What it does not carry takes the values of a usual DOOR.SYS: 8 data bits, the baud rate
// as both rates, no page length (the caller's rows are used, DropValues::PageLengthGiven),
// ANSI colour for every emulation but ASCII, the handle as the alias.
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

/// Parses the lines of a DOOR32.SYS, with the errors of ParseDropFile (a comm type other than
/// 0, 1 or 2 does not fit its line).
DropValues ParseDoor32(const std::vector<std::string>& lines, std::string_view source);

enum class DropFileKind { DoorSys, Door32 };
/// Which kind a drop file is: by its first line where that is plain (DOOR.SYS begins with
/// "COM", a DOOR32.SYS of fewer than 31 lines with one digit), else by its name (DOOR32.SYS
/// in any case), else DOOR.SYS.
DropFileKind DropFileKindOf(std::string_view name, const std::vector<std::string>& lines);
/// "DOOR.SYS" or "DOOR32.SYS".
const char* DropFileKindName(DropFileKind kind);

/// Reads and parses a drop file of either kind (its first 36 lines).  Throws RunError{53}
/// when it is missing and the errors of ParseDropFile and ParseDoor32.
DropValues LoadDropFile(std::string_view path);
/// What a drop file that cannot be read as a whole still says, so that its refusal reaches
/// the caller and the log: the caller's socket handle of a DOOR32.SYS (comm type 2 on line
/// 1, the handle on line 2), -1 for none; the node number (DOOR.SYS line 4, DOOR32.SYS line
/// 11), 0 where it holds none.  Never throws.
struct DropFileGlimpse {
    int socket = -1;
    int node = 0;
};
DropFileGlimpse GlimpseDropFile(std::string_view path);
/// The built-in test values of the INIT switch: a local caller on node 1.
DropValues TestDropValues();

/// The caller's whole name (upper case, trimmed), to hold against SYSOPS.LST and
/// BADUSERS.LST: the drop file's, or the records' 25 characters where nothing longer is known.
std::string WholeCallerName(const DropValues& d);
/// The lines of a USERINFO.DAT: its first 18, complete when it has all of them.
struct UserInfoFile {
    std::array<std::string, 18> lines;
    bool complete = false;
};
/// Throws RunError{53} when the file is missing.
UserInfoFile LoadUserInfo(std::string_view path);

}  // namespace mx
