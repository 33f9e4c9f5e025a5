#pragma once
// The wire format between links, readable by plain IRC clients too.  A board's caller
// "Bob" on the board tagged "ALPHA" speaks in the channel as
//     PRIVMSG #chan :<Bob@ALPHA> hello everyone
// and acts as a CTCP ACTION whose text names the actor in the same form where the action
// names them:
//     PRIVMSG #chan :\x01ACTION Bob@ALPHA waves to everyone\x01
// Entries and exits of MAIN go as NOTICEs ("Bob@ALPHA entered MAIN"), which links never
// write into their rings.  A board tag is 1 to 8 capital letters and digits; a relay name
// is the handle (no spaces, no "<", ">" or "@"), "@", the tag.  A line not in the relay form
// is a plain IRC user's, spoken by their nick.
#include <optional>
#include <string>
#include <string_view>

#include "files/public_traffic.h"

namespace mx {

inline constexpr size_t kBoardTagMax = 8;

/// True for a board tag: 1 to 8 letters and digits.
bool ValidBoardTag(std::string_view tag);
/// The tag as it goes on the wire: upper case.
std::string WireTag(std::string_view tag);

/// "Handle@TAG".
std::string RelayName(std::string_view handle, std::string_view tag);
/// "<Handle@TAG> text".
std::string RelayLine(std::string_view handle, std::string_view tag, std::string_view text);
/// An action text as the room saw it ("Bob waves"), its actor named by the relay name:
/// the first whole-word occurrence of the handle becomes "Bob@TAG"; an action that does not
/// name its actor (or names another relay name before it) gets "Bob@TAG: " in front.
std::string RelayAction(std::string_view handle, std::string_view tag, std::string_view text);

/// A line of the channel as the link reads it.
struct RemoteSpeech {
    std::string speaker;  // the handle, or the plain IRC user's nick
    std::string board;    // the board tag; empty for a plain IRC user
    std::string text;     // a line's text; an action's whole text, its relay names shown
    bool action = false;
};

/// Whether the sender of a channel line is another board's link (a nick the sysop named with
/// --peer) or anybody else.  Only a peer may speak for a board's caller: anyone can type
/// "<Bob@ALPHA> ...", so from anybody else that is their own line, angle brackets and all.
enum class Sender { Peer, User };

/// Reads a PRIVMSG text sent by `nick`: the relay form (from a peer), a CTCP ACTION, or a
/// plain line.  Nothing for an empty text or a CTCP request other than ACTION.  In a peer's
/// action every relay name "Bob@TAG" is written as the ring shows it, "Bob/TAG".  Any other
/// action is shown as the nick's, marked as the network's: "nick/IRC waves".
std::optional<RemoteSpeech> ReadSpeech(std::string_view nick, std::string_view text, Sender sender);

/// The name a remote speaker has in the ring's 16-byte handle field: "Bob/ALPHA", or for a
/// plain IRC user "nick/IRC"; the speaker is cut so that the board always shows.
std::string RingSpeakerName(const RemoteSpeech& speech, size_t width = 16);

/// What the link says in the channel for a piece of the board's public traffic.
struct ChannelLine {
    bool notice = false;  // entries and exits go as NOTICEs
    std::string text;     // UTF-8, ready for the PRIVMSG or NOTICE
};
/// The channel line for a public MAIN message of the board tagged `tag`.
std::optional<ChannelLine> ChannelLineFor(const PublicTraffic& traffic, std::string_view tag);

}  // namespace mx
