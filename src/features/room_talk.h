#pragma once
// Who is shown the talk of a room: the chat lines to a room and the actions ("A1", "A2",
// "A3").  A node shows them as they arrive (chat/message_handling.cpp); a caller who enters
// the chat or joins a room is shown the recent ones again (recent_lines.h).  Both ask the
// rules here, so what a caller is shown on arriving is what they would have been shown had
// they been there.
#include <string>
#include <string_view>

#include "files/control_message.h"
#include "files/text_names.h"

namespace mx {

struct Session;
struct MessageRecord;

/// True when n is a node number of this installation that the ignore table can hold.  Node
/// numbers read from a message are checked before they index anything: another number is an
/// unknown node, never ignored.
bool KnownNode(const Session& s, int n);
/// This node ignores node n.
bool IgnoredNode(const Session& s, int n);

bool FromThisNode(const Session& s, const MessageRecord& m);
bool ToThisNode(const Session& s, const MessageRecord& m);
bool InThisRoom(const Session& s, const MessageRecord& m);

/// What becomes of this node's own talk.  As it arrives it is not shown: the caller saw it
/// as they typed it.  Looked back on it is shown like anybody's, since it is no longer on
/// the screen (and may be an earlier caller's of this node).
enum class OwnTalk { Echoed, Shown };

/// A chat line (to the room or a whisper) that this node hears without debugging: sent by
/// another node (or this one, where its own talk is shown), in this node's room, by a node
/// it does not ignore.
bool HearsChatLine(const Session& s, const MessageRecord& m, OwnTalk own);
/// Room traffic (actions and the room's notices) reaches this node: sent by another node (or
/// this one, as above) in its room, or anything at all while debugging.
bool ReachesRoomTraffic(const Session& s, const MessageRecord& m, OwnTalk own, bool debug);
/// Of the action messages that reach a node: "A1" is shown on every node, "A2" on its
/// target's only, "A3" on every node but its target's; a debugging node shows all three.
bool IsAction(Control type);
bool ShowsAction(const Session& s, Control type, const MessageRecord& m, bool debug);

/// A woman's lines and whispers have prefixes of their own where Cfg.GenderColor is on.
bool ShownAsWoman(const Session& s, const MessageRecord& m);
/// The prefix text of a chat line to the room: text 64 for a woman's (ShownAsWoman), text
/// 49 otherwise; "@SUB@" is the sender's handle.
Text RoomLinePrefix(const Session& s, const MessageRecord& m);
/// The words of a chat line to the room as they are shown: its first kShownRoomLineWidth
/// characters, trimmed.
std::string RoomLineWords(std::string_view trimmedText);

/// What a caller who arrives in a room is shown again of a record the node has passed: a
/// line to the room or an action, where the node would have shown it with debugging off
/// (its own talk included), and never anything of a node it ignores.  Whispers, pages,
/// notices and other rooms' talk are never shown again.
enum class RecalledKind { None, Line, Action };
struct RecalledTalk {
    RecalledKind kind = RecalledKind::None;
    std::string text;  // the trimmed chat line, or the action's rendering
};
RecalledTalk RecallTalk(const Session& s, const MessageRecord& m);

}  // namespace mx
