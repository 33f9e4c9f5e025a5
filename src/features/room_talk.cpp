/*
 * Answers whether a message record concerns this node, from the session's present node, room and
 * ignore table, so the same record can get another answer after a change of room. The small tests
 * build on each other, and RecallTalk combines them for a record looked back on: plain text goes
 * through HearsChatLine, a control message through the action tests. The session is only read.
 */
#include "features/room_talk.h"

#include <optional>
#include <string_view>

#include "files/chat_line.h"
#include "files/node_table.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

bool KnownNode(const Session& s, int n) {
    // The ignore table is indexed by the node number itself, so a table of 100 entries covers
    // nodes up to 99. Check this before any indexing.
    return ValidNode(s.board, n) && n < static_cast<int>(s.caller.IgnoreTable.size());
}

bool IgnoredNode(const Session& s, int n) {
    // A node outside the table counts as not ignored.
    return KnownNode(s, n) && s.caller.IgnoreTable[n] != 0;
}

bool FromThisNode(const Session& s, const MessageRecord& m) { return m.SenderNode == s.board.Node; }
bool ToThisNode(const Session& s, const MessageRecord& m) { return m.TargetNode == s.board.Node; }
bool InThisRoom(const Session& s, const MessageRecord& m) { return m.TargetRoom == s.MyNode.Room; }

bool HearsChatLine(const Session& s, const MessageRecord& m, OwnTalk own) {
    return (own == OwnTalk::Shown || !FromThisNode(s, m)) && m.SenderNode > 0 && InThisRoom(s, m) &&
           !IgnoredNode(s, m.SenderNode);
}

bool ReachesRoomTraffic(const Session& s, const MessageRecord& m, OwnTalk own, bool debug) {
    // Unlike HearsChatLine, this does not look at the ignore table; RecallTalk has to test that
    // itself.
    return debug || ((own == OwnTalk::Shown || !FromThisNode(s, m)) && InThisRoom(s, m));
}

bool IsAction(Control type) {
    return type == Control::ActionToAll || type == Control::ActionToOne ||
           type == Control::ActionAbout;
}

// The two one-to-one types complement each other: for target node 4, ActionToOne shows on node 4
// alone and ActionAbout on the nodes other than 4. With debug on, both show everywhere.
bool ShowsAction(const Session& s, Control type, const MessageRecord& m, bool debug) {
    switch (type) {
        case Control::ActionToAll:
            return true;
        case Control::ActionToOne:
            return debug || ToThisNode(s, m);
        case Control::ActionAbout:
            return debug || !ToThisNode(s, m);
        default:
            return false;
    }
}

bool ShownAsWoman(const Session& s, const MessageRecord& m) {
    return m.SenderGender == 'F' && s.board.Cfg.GenderColor != 0;
}

Text RoomLinePrefix(const Session& s, const MessageRecord& m) {
    return ShownAsWoman(s, m) ? Text::FemaleChatPrefix : Text::MaleChatPrefix;
}

std::string RoomLineWords(std::string_view trimmedText) {
    // Trimmed again after the cut, which may fall just behind a space.
    return Trim(trimmedText.substr(0, kShownRoomLineWidth));
}

RecalledTalk RecallTalk(const Session& s, const MessageRecord& m) {
    const std::string text = Trim(m.Text);
    if (text.empty()) return {};
    std::optional<ControlMessage> control = ParseControl(text);
    if (!control) {
        // Lines to the room only (0, or -1 for the first part of a wrapped one).
        if (HearsChatLine(s, m, OwnTalk::Shown) && m.TargetNode <= 0)
            return {RecalledKind::Line, text};
        return {};
    }
    // Live, a node shows the actions of a node it ignores; a caller looking back is spared
    // them, as they are spared its lines.
    if (!IsAction(control->type) || IgnoredNode(s, m.SenderNode)) return {};
    // Own actions are included, as own lines are above, but debug stays off so that the recall
    // never shows more than an ordinary reader would see.
    if (!ReachesRoomTraffic(s, m, OwnTalk::Shown, false) ||
        !ShowsAction(s, control->type, m, false))
        return {};
    return {RecalledKind::Action, control->argument};
}

}  // namespace mx
