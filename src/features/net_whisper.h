#pragma once
// Whispers and ignores across boards.  "/Bob@BETA text" goes to the link that lists the board
// tagged BETA as a NETWHISPER message addressed to the link's node ("Bob@BETA text"); the
// link carries it to BETA's link privately, never through the channel, and that link gives
// it to Bob alone.  "/carol@IRC text" goes to the IRC user carol as a private message.
// Handles hold no "@", so the word before a text says which kind of whisper it is.
// Ignoring a remote caller or an IRC user works by the name the link gives them in the
// ring: their lines, actions and whispers stop reaching this caller.
#include <string>
#include <string_view>

#include "ground/records.h"

namespace mx {

struct Session;

/// A whisper whose addressee names a board ("HANDLE@TAG"); false (nothing done) for any
/// other addressee.
bool NetWhisper(Session& s, std::string_view addressee, std::string_view text);

/// /IGNORE of a remote caller ("Bob@BETA") or an IRC user (by nick, "carol" or "carol@IRC")
/// as the links list them; false (nothing done) when no link lists such a name.  Again:
/// heard again.
bool NetIgnore(Session& s, std::string_view who);

/// True for a message the caller does not want: its sender is a link node speaking for a
/// remote caller or IRC user this caller ignores.
bool IgnoredFromNetwork(Session& s, const MessageRecord& m);

}  // namespace mx
