/*
 * Judges one ring message at a time and keeps no state between calls. Sender and room are tested
 * first; then the text decides the path: what does not parse as a control message is a chat line,
 * and the rest must have a kind in kindOf. Whatever fails a test yields nothing.
 */
#include "files/public_traffic.h"

#include "files/control_message.h"
#include "files/text_codes.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int16_t kMainRoom = 0;

std::optional<PublicKind> kindOf(Control type) {
    switch (type) {
        case Control::ActionToAll:
        case Control::ActionAbout:  // a targeted action as everyone but its target sees it
            return PublicKind::Action;
        case Control::Entrance:
        case Control::RoomEnter:
            return PublicKind::Entered;
        case Control::Exit:
        case Control::RoomExit:
        case Control::OutOfTime:
        case Control::Forced:
        case Control::ErrorOut:
            return PublicKind::Left;
        case Control::NoCarrier:
            return PublicKind::LostConnection;
        // Control types not listed above are dropped, so a new one stays out of the public traffic
        // until it is added here.
        default:
            return std::nullopt;
    }
}

}  // namespace

std::optional<PublicTraffic> PublicMainTraffic(const MessageRecord& m, int16_t ownNode) {
    // A message with no sending node (0 or below) is dropped along with the reader's own and those
    // for private rooms.
    if (m.SenderNode <= 0 || m.SenderNode == ownNode || m.TargetRoom != kMainRoom)
        return std::nullopt;
    const std::string text = Trim(m.Text);
    if (text.empty()) return std::nullopt;
    PublicTraffic out;
    out.senderNode = m.SenderNode;
    out.handle = Trim(m.SenderHandle);

    const std::optional<ControlMessage> control = ParseControl(text);
    if (!control) {
        // A whisper names its target node; a line to the room names none (-1: the first
        // part of a wrapped line).
        if (m.TargetNode > 0) return std::nullopt;
        out.kind = PublicKind::Line;
        out.continued = m.Continued();
        out.text = Trim(WithoutCodes(text));
        return out;
    }
    const std::optional<PublicKind> kind = kindOf(control->type);
    if (!kind) return std::nullopt;
    out.kind = *kind;
    if (out.kind == PublicKind::Action) {
        out.text = Trim(WithoutCodes(control->argument));
        // An action made only of colour codes has nothing left to show. Entries, exits and lost
        // connections leave the text empty and pass.
        if (out.text.empty()) return std::nullopt;
    }
    return out;
}

}  // namespace mx
