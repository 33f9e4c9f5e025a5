#pragma once
// The plain records a Session keeps: the configuration, the drop-file values and this node's
// copies of the shared files' records.  They are values only; each file's byte layout, codec
// and operations live with the file in files/ (config.h, drop_file.h, node_table.h,
// message_ring.h, rooms_users.h, node_info.h).  Fixed-width texts are space-padded as stored.
#include <array>
#include <cstdint>
#include <string>

namespace mx {

/// MURMURIX.CFG as read (files/config.h); read-only after start-up.
struct Config {
    std::string RamPath;  // 64 characters, space-padded; Trim ends in a separator
    int16_t MaxNodes = 0;
    int16_t MaxMsg = 0;
    int16_t SimpleTimeOut = 0;   // seconds
    int16_t ComplexTimeOut = 0;  // seconds
    std::string DataPath;
    std::string MXPath;
    int16_t CussBuffer = 1;
    int16_t TimePercent = 100;
    int16_t HandShaking = 2;  // 0 none, 1 XON/XOFF, 2 CTS/RTS, 3 both
    int16_t StatusLine = 1;
    int16_t MaxGiveTime = -1;  // -1: giving time is off
    int16_t FileLocking = 1;
    int16_t FileLogging = 1;
    int16_t UseFOSSIL = 0;
    int16_t GenderColor = 0;
    int16_t DVSupport = 0;
    int16_t HideReals = 0;
    int16_t UseAlias = 0;
    int16_t RecentLines = 10;     // lines of a room shown to a caller who arrives; 0 none
    int16_t NeutralPronouns = 0;  // 1: "they" is offered beside male and female
};

/// The caller's details from the drop file (files/drop_file.h) and USERINFO.DAT.
struct DropValues {
    int16_t ComPort = 0;
    int32_t ConnectBaud = 0;
    int16_t DataBits = 8;
    int16_t NodeNumber = 0;
    int32_t PortBaud = 0;
    std::string CallerName;  // 25 characters, space-padded
    int32_t MinutesLeft = 0;
    int16_t GraphicsMode = 0;  // 1 "GR", -1 "7E", 0 plain
    int16_t PageLength = 0;
    /// False for a drop file without a page length (DOOR32.SYS): the caller's rows are used.
    bool PageLengthGiven = true;
    std::string DropAlias;  // 25 characters, empty when the file has none
    /// DOOR32.SYS only (-1 for DOOR.SYS): its comm type (0 local, 1 serial, 2 telnet) and, for
    /// a telnet caller, the socket handle the board passed.
    int16_t CommType = -1;
    int32_t SocketHandle = -1;
    std::array<std::string, 18> UserInfoLines;
    int16_t UserInfoValid = 0;
};

/// A record of the node table MURMURIX.DTA (files/node_table.h).
struct NodeRecord {
    uint8_t Busy = 0;
    uint8_t Active = 0;
    uint8_t Configuring = 0;
    std::string RealName;  // 25
    std::string Handle;    // 16
    char Gender = ' ';
    int16_t Room = 0;
    std::string Spare;  // 17 bytes as read (zero bytes in a new table, spaces after clear)

    /// A caller (or the link) is in the chat on this node; a free record is not.
    bool InChat() const { return Active == 1; }
    /// Free and not left in the middle of a write: nobody has anything on this node.
    bool Vacant() const { return Busy == 0 && Active == 0; }
};

/// A record of the message ring MURMURIX.MSG (files/message_ring.h).
struct MessageRecord {
    std::string Text;  // 80
    int16_t SenderNode = 0;
    int16_t SenderRoom = 0;
    std::string SenderHandle;  // 16
    char SenderGender = ' ';
    int16_t TargetNode = 0;
    int16_t TargetRoom = 0;
    uint32_t SentAt = 0;  // seconds since 1970 UTC; 0: not known (written by an older node)
    uint32_t Serial = 0;  // the ring's count of appends when it went in; 0: not known

    /// A part of a line wrapped at its sender's width: the next chat line of the same
    /// sender goes on with it.  Such a part names this target node instead of a real one.
    static constexpr int16_t kContinuedLine = -1;
    bool Continued() const { return TargetNode == kContinuedLine; }
};

/// A record of the room file MURMURIX.RMS (files/rooms_users.h).
struct RoomRecord {
    uint8_t Busy = 0;
    uint8_t Active = 0;
    std::string Title;                            // 28
    int16_t RoomFlags = 0;                        // bit 0: locked
    std::string Invited = std::string(32, '\0');  // a BitSet32 (util/bitset32.h)

    static constexpr int16_t kLocked = 1;  // the bit of RoomFlags
    /// Its owner has opened the room; a closed room cannot be joined.
    bool IsOpen() const { return Active == 1; }
    bool Locked() const { return (RoomFlags & kLocked) != 0; }
};

/// The gender letter of a caller who wants to be called "they" (offered beside "M" and "F"
/// when Cfg.NeutralPronouns is on).  Records may hold any other letter too (another
/// installation's): it is kept as it is and counts as neither "M" nor "F".
inline constexpr char kNeutralGender = 'X';

/// A record of the user file MURMURIX.USR (files/rooms_users.h).
struct UserRecord {
    std::string RealName;  // 25
    std::string Handle;    // 16
    char ActionsOn = 'Y';
    std::string LastDate;  // 10
    char Gender = 'M';     // "M", "F" or kNeutralGender; another letter counts as neither
    std::string Spare;     // 11 bytes as read
};

/// What this node keeps of the board's NODEINFO.DAT (files/node_info.h).
struct NodeInfoState {
    bool NodeInfoAvailable = false;
    uint8_t SavedBoardStatus = 0;
    uint8_t SavedPageState = 0;
    uint8_t SavedBoardActivity = 0;
    uint32_t NodeFlags = 0;
};

}  // namespace mx
