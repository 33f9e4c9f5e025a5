#include "chat/message_handling.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <optional>
#include <string_view>
#include <vector>

#include "features/handle_colours.h"
#include "features/room_talk.h"
#include "features/rooms.h"
#include "files/addressed_mark.h"
#include "files/chat_line.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_table.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

void ClearForNotice(Session& s) {
    ClearLine(s);
    s.chat.lineCleared = true;
}

namespace {

/// One received message taken apart.
struct Incoming {
    const MessageRecord& m;
    std::string text;                 // Text without leading and trailing spaces
    Control type = Control::Unknown;  // control messages: the type word's meaning
    std::string word;      // control messages: the type word, before the first character 128
    std::string arg;       // control messages: after it
    std::string handle;    // the sender's handle, trimmed
    std::string coloured;  // the sender's handle behind its gender colour
};

bool toMe(const Session& s, const Incoming& in) { return ToThisNode(s, in.m); }
bool fromMe(const Session& s, const Incoming& in) { return FromThisNode(s, in.m); }
bool inMyRoom(const Session& s, const Incoming& in) { return InThisRoom(s, in.m); }

// A node that left (or came back) is heard again.
void hearAgain(Session& s, int n) {
    if (KnownNode(s, n)) s.caller.IgnoreTable[n] = 0;
}

// With the debug flag on, traffic of other rooms is shown behind the room owner's name.
void roomPrefix(Session& s, const Incoming& in) {
    if (in.m.TargetRoom == 0 || !s.caller.DebugMode) return;
    std::string owner =
        ValidNode(s.board, in.m.TargetRoom) ? NodeHandle(s.board, in.m.TargetRoom) : std::string();
    WriteText(s, Text::DebugRoomPrefix, owner, LineEnd::None);
}

// A number as decimal text without spaces: whole numbers without a fraction.
std::string numberText(double v) {
    if (std::nearbyint(v) == v && std::fabs(v) < 1e15) return Dec(static_cast<long long>(v));
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%.7g", v);
    return buffer;
}

int32_t roundedTicks(double ticks) {
    double r = std::nearbyint(ticks);
    if (r > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (r < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(r);
}

// ---- Addressed and global types -------------------------------------------------------

bool actsToMe(Session& s, const Incoming& in) { return toMe(s, in); }
bool actsAny(Session&, const Incoming&) { return true; }
bool actsUninviteOther(Session& s, const Incoming& in) {
    return !toMe(s, in) && ValidNode(s.board, in.m.TargetNode);
}
bool actsPageToMe(Session& s, const Incoming& in) {
    return toMe(s, in) && !IgnoredNode(s, in.m.SenderNode);
}
bool actsPageSeen(Session& s, const Incoming&) { return s.caller.DebugMode; }

void onAwake(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteLine(s, "AWAKE RESPONSE FROM #" + Dec(in.m.SenderNode));
}

void onHail(Session& s, const Incoming& in) {
    SendControl(s, Control::Awake, {}, in.m.SenderNode, in.m.SenderRoom);
}

void onInvite(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::InvitedBy, in.coloured);
    WriteText(s, Text::InviteJoinHint, in.coloured);
}

void onUninviteMe(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::UninvitedBy, in.coloured);
    JoinCmd(s, "MAIN");
}

void onUninviteOther(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::UserUninvited, ColoredHandle(s, in.m.TargetNode));
}

void onIgnore(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::IgnoredBy, in.coloured);
}

void onUnignore(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::UnignoredBy, in.coloured);
}

void onBroadcast(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::BroadcastRule);
    WriteText(s, Text::BroadcastPrefix, {}, LineEnd::None);
    WriteLine(s, Trim(in.arg));
    WriteText(s, Text::BroadcastRule);
}

void onPageToMe(Session& s, const Incoming& in) {
    ClearForNotice(s);
    WriteText(s, Text::PageReceived, in.coloured, LineEnd::None);
    WriteLine(s, Trim(in.arg));
}

// A page between other nodes, seen by a debugging node; written without clearing.
void onPageSeen(Session& s, const Incoming& in) {
    WriteText(s, Text::DebugPageStart, ColoredHandle(s, in.m.TargetNode), LineEnd::None);
    OutText(s, in.coloured, LineEnd::None);
    WriteText(s, Text::DebugPageEnd, {}, LineEnd::None);
    WriteLine(s, Trim(in.arg));
}

void onGiveTime(Session& s, const Incoming& in) {
    ClearForNotice(s);
    double minutes = LeadingNumber(in.arg);
    WriteText(s, Text::TimeReceivedStart, numberText(minutes), LineEnd::None);
    OutText(s, in.handle, LineEnd::None);
    WriteText(s, Text::TimeReceivedEnd);
    s.time.AllowedTicks = roundedTicks(s.time.AllowedTicks + minutes * kTicksPerMinute);
    // With five minutes or more left again, the warning may come once more.
    if (CheckTime(s) == TimeCheck::Plenty) s.time.TimeWarned = false;
}

void onForced(Session& s, const Incoming& in) {
    ClearForNotice(s);
    OutText(s, GenderColorCode(s, in.m.SenderGender), LineEnd::None);
    WriteText(s, Text::UserForcedOut, in.handle);
    hearAgain(s, in.m.SenderNode);
}

// "the sysop on node 2 (Sue)": who sent an order, for the log's way-out line.
std::string sysopOf(const Incoming& in) {
    return "the sysop on node " + Dec(in.m.SenderNode) + " (" + in.handle + ")";
}

void onEvac(Session& s, const Incoming& in) {
    ClearForNotice(s);
    LogLine(s.board, "Evacuation...(" + in.handle + ")");
    NoteWayOut(s, "evacuation by " + sysopOf(in));
    WriteLine(s, "@0C@EMERGENCY EVACUATION");
    WaitOneSecond(s);
    s.chat.exit = ChatExit::Evac;
}

void onDropUser(Session& s, const Incoming& in) {
    ClearForNotice(s);
    NoteWayOut(s, "dropped by " + sysopOf(in));
    SendControl(s, Control::Forced, {}, 0, s.MyNode.Room);
    if (s.switches.LocalMode)
        WaitOneSecond(s);
    else
        HangUp(s);
    RaiseAbort();
}

void onRemoveUser(Session& s, const Incoming& in) {
    ClearForNotice(s);
    NoteWayOut(s, "zapped by " + sysopOf(in));
    SendControl(s, Control::Forced, {}, 0, s.MyNode.Room);
    WaitOneSecond(s);
    s.chat.exit = ChatExit::Removed;
}

struct AddressedRow {
    Control type;
    bool (*acts)(Session&, const Incoming&);
    void (*handle)(Session&, const Incoming&);
};

// Searched in order; the first row of the type that acts is carried out.  A type of this
// table none of whose rows acts is done with all the same.
const AddressedRow kAddressed[] = {
    {Control::Awake, actsToMe, onAwake},
    {Control::Hail, actsToMe, onHail},
    {Control::Invite, actsToMe, onInvite},
    {Control::Uninvite, actsToMe, onUninviteMe},
    {Control::Uninvite, actsUninviteOther, onUninviteOther},
    {Control::Ignore, actsToMe, onIgnore},
    {Control::Unignore, actsToMe, onUnignore},
    {Control::Broadcast, actsAny, onBroadcast},
    {Control::Page, actsPageToMe, onPageToMe},
    {Control::Page, actsPageSeen, onPageSeen},
    {Control::GiveTime, actsToMe, onGiveTime},
    {Control::Forced, actsAny, onForced},
    {Control::Evac, actsAny, onEvac},
    {Control::DropUser, actsToMe, onDropUser},
    {Control::RemoveUser, actsToMe, onRemoveUser},
};

// ---- Room notices ---------------------------------------------------------------------

/// A notice of the room traffic: an action text (Text::ActionColor in front of the argument;
/// which node shows which action is ShowsAction's) or a text of the table, naming the sender
/// or not.
enum class Shows { Action, Text, TextNamingSender };

struct RoomTrafficRow {
    Control type;
    Shows shows;
    Text text;
    bool hearsAgain;  // the sender's ignore entry returns to 0
};

const RoomTrafficRow kRoomTraffic[] = {
    {Control::ActionToAll, Shows::Action, Text::ActionColor, false},
    {Control::ActionToOne, Shows::Action, Text::ActionColor, false},
    {Control::ActionAbout, Shows::Action, Text::ActionColor, false},
    {Control::RoomLock, Shows::Text, Text::RoomNowLocked, false},
    {Control::RoomUnlock, Shows::Text, Text::RoomNowUnlocked, false},
    {Control::RoomEnter, Shows::TextNamingSender, Text::UserEnteredRoom, false},
    {Control::RoomExit, Shows::TextNamingSender, Text::UserLeftRoom, false},
    {Control::Config, Shows::TextNamingSender, Text::UserInSettings, false},
    {Control::ReturnConfig, Shows::TextNamingSender, Text::UserBackFromSettings, false},
    {Control::Entrance, Shows::TextNamingSender, Text::UserEnteredChat, true},
    {Control::Exit, Shows::TextNamingSender, Text::UserLeftChat, true},
    {Control::OutOfTime, Shows::TextNamingSender, Text::UserOutOfTime, true},
    {Control::NoCarrier, Shows::TextNamingSender, Text::UserLostConnection, true},
};

// Texts that name the sender without its colour.
bool identityNotice(Session& s, const Incoming& in) {
    if (fromMe(s, in) && !s.caller.DebugMode) return false;
    if (in.type == Control::IdChange) {
        ClearForNotice(s);
        std::string_view arg = in.arg;
        std::string oldHandle = Trim(arg.substr(0, 16));
        std::string newHandle = arg.size() > 16 ? Trim(arg.substr(16, 16)) : std::string();
        WriteText(s, Text::HandleChangedStart, oldHandle, LineEnd::None);
        OutText(s, newHandle, LineEnd::None);
        WriteText(s, Text::HandleChangedEnd);
        return true;
    }
    if (in.type == Control::NewUser) {
        ClearForNotice(s);
        WriteText(s, Text::NewUserArrived, in.handle);
        hearAgain(s, in.m.SenderNode);
        return true;
    }
    return false;
}

bool errorNotice(Session& s, const Incoming& in) {
    if (!inMyRoom(s, in) && !s.caller.DebugMode) return false;
    if (in.type != Control::ErrorOut) return false;
    ClearForNotice(s);
    roomPrefix(s, in);
    WriteText(s, Text::UserLeftOnError, in.coloured);
    return true;
}

void roomTraffic(Session& s, const Incoming& in) {
    const bool debug = s.caller.DebugMode;
    if (!ReachesRoomTraffic(s, in.m, OwnTalk::Echoed, debug)) return;
    ClearForNotice(s);
    roomPrefix(s, in);
    for (const RoomTrafficRow& row : kRoomTraffic) {
        if (row.type != in.type) continue;
        if (row.shows == Shows::Action && !ShowsAction(s, in.type, in.m, debug)) return;
        switch (row.shows) {
            case Shows::Action:
                WriteText(s, row.text, {}, LineEnd::None);
                WriteLine(s, in.arg);
                break;
            case Shows::Text:
                WriteText(s, row.text);
                break;
            case Shows::TextNamingSender:
                WriteText(s, row.text, in.coloured);
                break;
        }
        if (row.hearsAgain) hearAgain(s, in.m.SenderNode);
        return;
    }
    // A type outside the vocabulary: nothing beyond the clearing (it is logged on arrival).
}

// A node of a newer version (or a damaged record) sent a type this node does not know: the
// sysop reads it once in the log, however often it comes.
constexpr size_t kMostUnknownTypesLogged = 16;

void noteUnknownType(Session& s, const Incoming& in) {
    std::vector<std::string>& logged = s.chat.unknownTypesLogged;
    if (logged.size() >= kMostUnknownTypesLogged) return;
    for (const std::string& word : logged)
        if (word == in.word) return;
    logged.push_back(in.word);
    std::string shown;
    for (char c : in.word) shown += (static_cast<unsigned char>(c) < 32) ? '?' : c;
    LogLine(s.board, "Message type \"" + shown + "\" from node " + Dec(in.m.SenderNode) +
                         " is not known here; such messages are ignored.");
}

// ---- Chat lines and whispers ----------------------------------------------------------

void chatLine(Session& s, const Incoming& in) {
    const MessageRecord& m = in.m;
    bool debug = s.caller.DebugMode;
    if (!HearsChatLine(s, m, OwnTalk::Echoed) && !debug) return;

    const bool female = ShownAsWoman(s, m);
    if (m.TargetNode == s.board.Node) {
        ClearForNotice(s);
        roomPrefix(s, in);
        WriteLine(s, GetText(s.board, female ? Text::FemaleWhisperPrefix : Text::MaleWhisperPrefix,
                             in.handle) +
                         Trim(in.text.substr(0, kShownWhisperWidth)));
    } else if (debug && m.TargetNode > 0) {
        // A whisper between two other nodes.
        ClearForNotice(s);
        roomPrefix(s, in);
        WriteText(s, RoomLinePrefix(s, m), in.handle, LineEnd::None);
        std::string target =
            ValidNode(s.board, m.TargetNode) ? NodeHandle(s.board, m.TargetNode) : std::string();
        WriteText(s, Text::DebugWhisperTarget, target, LineEnd::None);
        WriteLine(s, Trim(in.text.substr(0, kShownWhisperWidth)));
    } else if (m.TargetNode <= 0) {
        ClearForNotice(s);
        roomPrefix(s, in);
        WriteText(s, RoomLinePrefix(s, m), in.handle, LineEnd::None);
        OutText(s, RoomLineWords(in.text), LineEnd::None);
        // The first part of a wrapped line ends in the continuation mark.
        WriteLine(s, m.Continued() ? GetText(s.board, Text::ContinuationMark) : std::string());
    }
}

}  // namespace

void HandleMessage(Session& s, const MessageRecord& message) {
    Incoming in{message, Trim(message.Text), {}, {}, {}, Trim(message.SenderHandle), {}};
    if (in.text.empty()) return;
    in.coloured = GenderColorCode(s, message.SenderGender) + in.handle;

    std::optional<ControlMessage> control = ParseControl(in.text);
    if (!control) {
        chatLine(s, in);
        return;
    }
    in.type = control->type;
    in.word = std::move(control->word);
    in.arg = std::move(control->argument);
    if (in.type == Control::Unknown) noteUnknownType(s, in);

    bool addressed = false;
    for (const AddressedRow& row : kAddressed) {
        if (row.type != in.type) continue;
        addressed = true;
        if (row.acts(s, in)) {
            row.handle(s, in);
            return;
        }
    }
    if (addressed) return;

    if (identityNotice(s, in)) return;
    if (errorNotice(s, in)) return;
    roomTraffic(s, in);
}

void HandleMissed(Session& s, const RingReader::Missed& missed) {
    if (missed.count <= 0) return;
    ClearForNotice(s);
    WriteText(s, Text::MissedMessages, Dec(missed.count));
    LogLine(s.board,
            "The ring ran ahead of this node: " + Dec(missed.count) + " messages went by unread.");
    const std::optional<AddressedMark> mark = ReadAddressedMark(s.board);
    if (!mark) return;
    // An order that went by is carried out as if it had been read: the mark names it and
    // its sender, which is all the order says.
    if (mark->Order != 0 && SerialWithin(mark->OrderSerial, missed.after, missed.upTo)) {
        MessageRecord order;
        order.Text = ControlText(mark->Order == 1 ? Control::DropUser : Control::RemoveUser);
        order.SenderNode = mark->OrderSender;
        order.SenderHandle =
            ValidNode(s.board, mark->OrderSender) ? NodeHandle(s.board, mark->OrderSender) : "";
        order.TargetNode = static_cast<int16_t>(s.board.Node);
        order.TargetRoom = s.MyNode.Room;
        order.Serial = mark->OrderSerial;
        LogLine(s.board, "An order to this node was among them; it is carried out.");
        HandleMessage(s, order);
        if (s.chat.exit != ChatExit::None) return;
    }
    if (SerialWithin(mark->Serial, missed.after, missed.upTo) &&
        mark->Serial != mark->OrderSerial) {
        const int16_t from = mark->Sender;
        WriteText(s, Text::MissedToYou,
                  ValidNode(s.board, from) ? Trim(NodeHandle(s.board, from)) : Dec(from));
    }
}

}  // namespace mx
