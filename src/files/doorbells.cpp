#include "files/doorbells.h"

#include <array>
#include <cstdio>
#include <string_view>

#include "files/board.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "ground/errors.h"
#include "platform/platform.h"

namespace mx {
namespace {

constexpr const char* kEveryone = "EVERYONE.BEL";

std::string roomBell(int room) {
    char name[16];
    std::snprintf(name, sizeof name, "ROOM%03d.BEL", room & 0xFF);
    return name;
}

std::string nodeBell(int node) {
    char name[16];
    std::snprintf(name, sizeof name, "NODE%03d.BEL", node & 0xFF);
    return name;
}

// The bells' directory: the ring's, as the open ring names it.
std::string bellDirectory(const Board& b) {
    const std::string& ring = b.files.messages.Path();
    const size_t slash = ring.rfind('/');
    return slash == std::string::npos ? std::string() : ring.substr(0, slash + 1);
}

std::vector<std::string> bellNames(const Bells& bells) {
    std::vector<std::string> names;
    if (bells.everyone) names.push_back(kEveryone);
    if (bells.room >= 0 && bells.room <= 255) names.push_back(roomBell(bells.room));
    if (bells.node >= 1 && bells.node <= 255) names.push_back(nodeBell(bells.node));
    return names;
}

// The types a node acts on only where it is their target (message_handling.cpp's
// kAddressed rows whose only reader is the target; a debugging node reads the ring).
bool toOneNode(Control type) {
    switch (type) {
        case Control::Awake:
        case Control::Hail:
        case Control::Invite:
        case Control::Ignore:
        case Control::Unignore:
        case Control::Page:
        case Control::GiveTime:
        case Control::DropUser:
        case Control::RemoveUser:
            return true;
        default:
            return false;
    }
}

// The types shown only in their room (the room traffic, and an error exit).
bool toOneRoom(Control type) {
    switch (type) {
        case Control::ErrorOut:
        case Control::ActionToAll:
        case Control::ActionToOne:
        case Control::ActionAbout:
        case Control::RoomLock:
        case Control::RoomUnlock:
        case Control::RoomEnter:
        case Control::RoomExit:
        case Control::Config:
        case Control::ReturnConfig:
            return true;
        default:
            return false;
    }
}

}  // namespace

Bells BellsOf(const MessageRecord& m) {
    Bells bells;
    std::string_view text = m.Text;
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    const std::optional<ControlMessage> control = ParseControl(text);
    if (!control) {
        if (m.TargetNode > 0)
            bells.node = m.TargetNode;
        else
            bells.room = m.TargetRoom;
        return bells;
    }
    if (toOneNode(control->type))
        bells.node = m.TargetNode;
    else if (toOneRoom(control->type))
        bells.room = m.TargetRoom;
    else
        bells.everyone = true;
    return bells;
}

bool Hears(const Listener& who, const Bells& bells) {
    return who.everything || bells.everyone || (bells.room >= 0 && bells.room == who.room) ||
           (bells.node >= 1 && bells.node == who.node);
}

void Doorbells::Ring(Board& b, const Bells& bells) {
    static constexpr std::array<uint8_t, 1> kByte = {1};
    if (!b.files.messages.IsOpen()) return;
    for (const std::string& name : bellNames(bells)) {
        try {
            SharedFile& bell = open_[name];
            if (!bell.IsOpen()) bell.Open(bellDirectory(b) + name, OpenMode::ReadWriteCreate);
            bell.WriteAt(0, kByte);
        } catch (const RunError&) {
            // Not rung: its readers find the record at their next look.
            open_.erase(name);
        }
    }
}

std::vector<std::string> BellPaths(Board& b, const Listener& who) {
    if (who.everything) return {b.files.messages.Path()};
    Bells all;
    all.everyone = true;
    all.room = who.room;
    all.node = who.node;
    std::vector<std::string> paths;
    for (const std::string& name : bellNames(all)) {
        const std::string path = bellDirectory(b) + name;
        // A bell nobody has rung yet is made, so that it can be watched.
        try {
            SharedFile bell;
            bell.Open(path, OpenMode::ReadWriteCreate);
        } catch (const RunError&) {
            // Not watchable: the platform's watch then cannot see every change, and looks
            // once a second.
        }
        paths.push_back(path);
    }
    return paths;
}

void AnswerBells(Board& b, const Listener& who) { b.platform.watchFiles(BellPaths(b, who)); }

std::optional<MessageRecord> ReadNextHeard(RingReader& reader, const Listener& who) {
    // A bound, so that writers flat out cannot hold the pass here: the rest waits for the
    // next pass, as the reader is still behind.
    constexpr int kMostRecordsAPass = 512;
    for (int looked = 0; looked < kMostRecordsAPass; ++looked) {
        std::optional<MessageRecord> m = reader.ReadNextMessage();
        if (!m || Hears(who, BellsOf(*m))) return m;
    }
    return std::nullopt;
}

void PassOverUnheard(RingReader& reader, const Listener& who) {
    while (reader.Behind() || reader.MessagePending() != 0) {
        const int32_t at = reader.CurrMsg();
        const std::optional<MessageRecord> m = reader.ReadNextMessage();
        if (!m) return;
        if (Hears(who, BellsOf(*m))) {
            reader.MoveTo(at);
            return;
        }
    }
}

}  // namespace mx
