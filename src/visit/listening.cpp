/*
 * Derives what a visit listens to from its node, room and debug mode, afresh on each call, and
 * hands that to the doorbell and ring routines.
 */
#include "visit/listening.h"

#include "visit/session.h"

namespace mx {

Listener ListenerOf(const Session& s) {
    return Listener{s.board.Node, s.MyNode.Room, s.caller.DebugMode};
}

void FollowBells(Session& s) {
    const Listener now = ListenerOf(s);
    // Before the first call answering is empty, which equals no listener, so the bells are then
    // set.
    if (s.chat.answering == now) return;
    AnswerBells(s.board, now);
    s.chat.answering = now;
}

std::optional<MessageRecord> ReadNextHeard(Session& s) {
    return ReadNextHeard(s.ring, ListenerOf(s));
}

void PassOverUnheard(Session& s) { PassOverUnheard(s.ring, ListenerOf(s)); }

}  // namespace mx
