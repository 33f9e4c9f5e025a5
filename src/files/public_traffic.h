#pragma once
// Which messages of the ring are MAIN's public traffic: the chat lines and actions that
// callers say to everyone in MAIN, and their entries into and exits from MAIN.  A node shows
// far more than this (whispers, pages, private rooms, sysop orders, control traffic); a
// reader that carries MAIN beyond the board, such as the chat-network link, takes only these.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "ground/records.h"

namespace mx {

enum class PublicKind {
    Line,            // a chat line to everyone in MAIN
    Action,          // an action as the room sees it
    Entered,         // came into the chat, or back to MAIN from a private room
    Left,            // left the chat or MAIN (quit, out of time, thrown out, a private room)
    LostConnection,  // the caller's connection was lost
};

struct PublicTraffic {
    PublicKind kind = PublicKind::Line;
    int16_t senderNode = 0;
    std::string handle;      // the sender's handle, trimmed
    std::string text;        // Line and Action: the text without colour codes, trimmed
    bool continued = false;  // Line: the first part of a wrapped line; the rest follows
};

/// The public MAIN traffic a message of the ring holds, or nothing.  Messages sent by
/// `ownNode` (the reader's own) are never its traffic.
std::optional<PublicTraffic> PublicMainTraffic(const MessageRecord& m, int16_t ownNode);

}  // namespace mx
