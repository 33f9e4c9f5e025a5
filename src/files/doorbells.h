#pragma once
// The doorbells: who is woken for a record of the message ring.  The ring stays the only
// store and every reader still reads every record in order; a bell only says when to look.
// Each is a small file in the RAM directory beside the ring, which a node watches and a
// sender writes one byte to after its append:
//   ROOM000.BEL ... ROOM255.BEL   a room's (MAIN is room 0, a node's own room its number)
//   NODE001.BEL ... NODE255.BEL   a node's, for what is addressed to it
//   EVERYONE.BEL                  for what concerns every node (a broadcast, an evacuation,
//                                 a node's entrance or exit, where every list changes)
// A node answers its own bell, its room's and everyone's; a sysop debugging sees every
// record, and answers the ring itself, whose head is still written with a write call (as are
// the link and nodes of older versions, which watch the ring).  A reader asleep while the
// ring fills is rung by everyone's bell twice a lap (at the first slot and half way round),
// so no reader falls a lap behind unwoken; where no watch sees other machines' writes (a
// network share) the reader looks once a second all the same.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "ground/records.h"
#include "platform/dos_files.h"

namespace mx {

struct Board;
class RingReader;

/// The bells a record rings.
struct Bells {
    bool everyone = false;
    int16_t room = -1;  // -1: no room's
    int16_t node = -1;  // -1: no node's
};
/// Which bells a record rings, by what it is (the readers' rules in chat/message_handling.cpp
/// decide who shows it; the two are held together by a test):
/// - a chat line: its room's; a whisper (a target node) its target's;
/// - room traffic (actions, a room's notices, a node gone to its settings, an error exit):
///   its room's;
/// - what is addressed to one node (HAIL, AWAKE, INVITE, IGNORE, UNIGNORE, GIVETIME, PAGE,
///   DROP USER, REMOVE USER): that node's;
/// - everything else, and a type this version does not know: everyone's.
Bells BellsOf(const MessageRecord& m);

/// What one program answers.
struct Listener {
    int16_t node = 0;
    int16_t room = 0;
    bool everything = false;  // every record: it watches the ring itself
    bool operator==(const Listener&) const = default;
};
bool Hears(const Listener& who, const Bells& bells);

/// The bells of this board that a program has rung, each opened once.
class Doorbells {
public:
    /// Writes to each bell of `bells`; a bell that cannot be written wakes nobody, and its
    /// readers find the record at their next look (see the ring's safety net).  Never throws.
    void Ring(Board& b, const Bells& bells);

private:
    std::map<std::string, SharedFile> open_;  // by file name
};

/// The files a listener watches: its bells (made where missing), or the ring.
std::vector<std::string> BellPaths(Board& b, const Listener& who);
/// Asks the platform to wake this program for what the listener answers, and nothing else.
void AnswerBells(Board& b, const Listener& who);

/// The next record waiting for `reader` that rang one of the listener's bells; the records
/// before it that rang none are read and passed over on the way, as a node shows nothing of
/// them (a few hundred of them at most a call: nothing when only such records waited).  What a node
/// was not woken for costs it this read, not a pass of its own.
std::optional<MessageRecord> ReadNextHeard(RingReader& reader, const Listener& who);

/// Passes over the records waiting for `reader` that rang none of the listener's bells, as
/// it would have passed over them had it read them when they came, up to the first one that
/// did ring one (which is left waiting, with all after it).  Called before what a program
/// answers changes (its room, debugging), so that nothing written before the change is read
/// as if it had come after.
void PassOverUnheard(RingReader& reader, const Listener& who);

}  // namespace mx
