#pragma once
// Control messages: the messages by which nodes announce arrivals and departures, room
// changes, pages, gifts of time and sysop orders.  Their text is a type word, the byte 128
// and an argument; a text without that byte is a chat line.  The type words are one table
// here, shared by the senders and the receiver, so a word can be written in one place only.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mx {

/// Separates a control message's type word from its argument.  A caller can never type it.
inline constexpr char kControlMark = '\x80';

/// Every control type there is, and Unknown for a word no node of this version sends.
enum class Control : uint8_t {
    Awake,         // "AWAKE"        the answer to HAIL
    Hail,          // "HAIL"         a sysop asks a node to answer
    Invite,        // "INVITE"
    Uninvite,      // "UNINVITE"
    Ignore,        // "IGNORE"
    Unignore,      // "UNIGNORE"
    Broadcast,     // "BROADCAST"    argument: the sysop's text
    Page,          // "PAGE"         argument: the page text
    GiveTime,      // "GIVETIME"     argument: the minutes
    Forced,        // "FORCED"       thrown out (F10, DROP, ZAP)
    Evac,          // "EVAC"
    DropUser,      // "DROP USER"
    RemoveUser,    // "REMOVE USER"
    IdChange,      // "IDCHANGE"     argument: the old handle in 16 columns, the new one
    NewUser,       // "NEWUSER"
    ErrorOut,      // "ERROROUT"     a node ended on an error
    ActionToAll,   // "A1"           argument: the action as the room sees it
    ActionToOne,   // "A2"           argument: the action as its target sees it
    ActionAbout,   // "A3"           argument: the action as the others see it
    RoomLock,      // "ROOMLOCK"
    RoomUnlock,    // "ROOMUNLOCK"
    RoomEnter,     // "ROOMENTER"
    RoomExit,      // "ROOMEXIT"
    Config,        // "CONFIG"       gone to the configuration menu
    ReturnConfig,  // "RETURNCONFIG"
    Entrance,      // "ENTRANCE"
    Exit,          // "EXIT"
    OutOfTime,     // "OUTOFTIME"
    NoCarrier,     // "NO CARRIER"
    NetWhisper,    // "NETWHISPER"   to the link: "Handle@TAG text", a whisper across boards
    Unknown,
};

/// The type word as it stands in a message.  Unknown has none.
std::string_view ControlWord(Control type);

/// The text of a control message: the type word, the mark, the argument.
std::string ControlText(Control type, std::string_view argument = {});

/// A control message taken apart.
struct ControlMessage {
    Control type = Control::Unknown;
    std::string word;      // the type word as received (for an Unknown type, to log it)
    std::string argument;  // everything after the mark
};

/// The control message a (trimmed) message text holds; nothing for a chat line.
std::optional<ControlMessage> ParseControl(std::string_view text);

}  // namespace mx
