#include "web/traffic_lines.h"

#include <string_view>

#include "files/board.h"
#include "files/chat_line.h"
#include "files/control_message.h"
#include "files/node_table.h"
#include "files/public_traffic.h"
#include "files/text_table.h"
#include "util/strings.h"

namespace mx {
namespace {

// The colour in front of a handle: the gender's with Cfg.GenderColor, else the one of text 39.
std::string genderColour(Board& b, char gender) {
    if (b.Cfg.GenderColor == 0) return GetText(b, Text::ActionColor);
    return GetText(b, gender == 'F' ? Text::FemaleNameColor : Text::MaleNameColor);
}

std::string colouredHandle(Board& b, const MessageRecord& m) {
    return genderColour(b, m.SenderGender) + Trim(m.SenderHandle);
}

std::string nodeHandleOf(Board& b, int n) { return ValidNode(b, n) ? NodeHandle(b, n) : ""; }

bool shownAsWoman(const Board& b, const MessageRecord& m) {
    return m.SenderGender == 'F' && b.Cfg.GenderColor != 0;
}

// A chat line to the room: the sender's prefix, the words as wide as a screen shows them, and
// the continuation mark behind the first part of a wrapped line.
std::string roomLine(Board& b, const MessageRecord& m, const std::string& text) {
    return GetText(b, shownAsWoman(b, m) ? Text::FemaleChatPrefix : Text::MaleChatPrefix,
                   Trim(m.SenderHandle)) +
           Trim(std::string_view(text).substr(0, kShownRoomLineWidth)) +
           (m.Continued() ? GetText(b, Text::ContinuationMark) : std::string());
}

struct NoticeRow {
    Control type;
    Text text;
    bool namesSender;
};

// The room notices as a node shows them (chat/message_handling.cpp's room traffic).
const NoticeRow kNotices[] = {
    {Control::RoomLock, Text::RoomNowLocked, false},
    {Control::RoomUnlock, Text::RoomNowUnlocked, false},
    {Control::RoomEnter, Text::UserEnteredRoom, true},
    {Control::RoomExit, Text::UserLeftRoom, true},
    {Control::Config, Text::UserInSettings, true},
    {Control::ReturnConfig, Text::UserBackFromSettings, true},
    {Control::Entrance, Text::UserEnteredChat, true},
    {Control::Exit, Text::UserLeftChat, true},
    {Control::OutOfTime, Text::UserOutOfTime, true},
    {Control::NoCarrier, Text::UserLostConnection, true},
    {Control::ErrorOut, Text::UserLeftOnError, true},
};

// The text of a room's control message, as a node in that room shows it; empty for types a
// room is shown no text for.
std::string roomNotice(Board& b, const MessageRecord& m, const ControlMessage& c) {
    switch (c.type) {
        case Control::ActionToAll:
        case Control::ActionToOne:
        case Control::ActionAbout:
            return GetText(b, Text::ActionColor) + c.argument;
        case Control::Forced:
            return genderColour(b, m.SenderGender) +
                   GetText(b, Text::UserForcedOut, Trim(m.SenderHandle));
        default:
            break;
    }
    for (const NoticeRow& row : kNotices)
        if (row.type == c.type)
            return GetText(b, row.text, row.namesSender ? colouredHandle(b, m) : std::string());
    return {};
}

ShownLine shown(const MessageRecord& m, const std::string& text) {
    return {m.SentAt, ColourRuns(text)};
}

}  // namespace

std::optional<ShownLine> MainLine(Board& b, const MessageRecord& m, int16_t ownNode) {
    const std::optional<PublicTraffic> traffic = PublicMainTraffic(m, ownNode);
    if (!traffic) return std::nullopt;
    const std::string text = Trim(m.Text);
    if (traffic->kind == PublicKind::Line) return shown(m, roomLine(b, m, text));
    const std::optional<ControlMessage> control = ParseControl(text);
    if (!control) return std::nullopt;
    const std::string notice = roomNotice(b, m, *control);
    if (notice.empty()) return std::nullopt;
    return shown(m, notice);
}

std::optional<ShownLine> DebugLine(Board& b, const MessageRecord& m) {
    const std::string text = Trim(m.Text);
    if (text.empty()) return std::nullopt;
    // Another room's traffic is shown behind its owner's name.
    std::string line = m.TargetRoom != 0
                           ? GetText(b, Text::DebugRoomPrefix, nodeHandleOf(b, m.TargetRoom))
                           : std::string();
    const std::optional<ControlMessage> control = ParseControl(text);
    if (!control) {
        if (m.TargetNode > 0) {
            // A whisper: the sender's prefix, then whom it is for.
            line += GetText(b, shownAsWoman(b, m) ? Text::FemaleChatPrefix : Text::MaleChatPrefix,
                            Trim(m.SenderHandle)) +
                    GetText(b, Text::DebugWhisperTarget, nodeHandleOf(b, m.TargetNode)) +
                    Trim(std::string_view(text).substr(0, kShownWhisperWidth));
        } else {
            line += roomLine(b, m, text);
        }
        return shown(m, line);
    }
    switch (control->type) {
        case Control::Broadcast:
            line += GetText(b, Text::BroadcastPrefix) + Trim(control->argument);
            return shown(m, line);
        case Control::Page:
            line += GetText(b, Text::DebugPageStart,
                            genderColour(b, NodeGender(b, m.TargetNode)[0]) +
                                nodeHandleOf(b, m.TargetNode)) +
                    colouredHandle(b, m) + GetText(b, Text::DebugPageEnd) + Trim(control->argument);
            return shown(m, line);
        default:
            break;
    }
    const std::string notice = roomNotice(b, m, *control);
    if (!notice.empty()) return shown(m, line + notice);
    // Everything else (sysop orders, invitations, gifts of time, handle changes): what it is,
    // from whom, for whom.
    std::string word = control->word;
    for (char& c : word)
        if (static_cast<unsigned char>(c) < 32) c = '?';
    line += "@08@[" + word + "] @07@#" + Dec(m.SenderNode) + " " + Trim(m.SenderHandle);
    if (m.TargetNode > 0)
        line += " @08@to @07@#" + Dec(m.TargetNode) + " " + nodeHandleOf(b, m.TargetNode);
    if (!Trim(control->argument).empty()) line += "@08@: @07@" + Trim(control->argument);
    return shown(m, line);
}

}  // namespace mx
