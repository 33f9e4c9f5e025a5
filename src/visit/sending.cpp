#include "visit/sending.h"

#include "files/log.h"
#include "ground/errors.h"
#include "visit/session.h"

namespace mx {
namespace {

// The ring's header as a stuck writer holds it: locked elsewhere.
bool headerHeld(Session& s) {
    const SharedFile& f = s.board.files.messages;
    if (s.board.Cfg.FileLocking != 1 || !f.IsOpen()) return false;
    try {
        return f.LockedElsewhere(0, 128);
    } catch (const RunError&) {
        return false;
    }
}

}  // namespace

Speaker SpeakerOf(const Session& s) {
    return {s.board.Node, s.MyNode.Room, s.MyUser.Handle, s.MyUser.Gender};
}

void SendMessage(Session& s, std::string_view text, int16_t targetNode, int16_t targetRoom) {
    ChatState& c = s.chat;
    // The header still held by the writer that made the last send fail: this one is not
    // waited for again, so the caller does not sit through the bound for every line.
    if (c.ringBlocked && headerHeld(s)) {
        c.notSent = true;
        return;
    }
    try {
        SendMessage(s.board, SpeakerOf(s), text, targetNode, targetRoom);
    } catch (const ObnoxiousSharing&) {
        // In the chat, a lock that another node holds and never lets go (a process stopped
        // inside its append, a machine that hangs) costs this caller the message, not the
        // visit: everybody would otherwise be thrown out of the chat one after the other.
        // Before the chat, and in the trap's steps, the run ends as it always did.
        if (!c.entered || s.board.retry.TrapSteps) throw;
        s.board.retry.ShareErrors = 0;
        c.ringBlocked = true;
        c.notSent = true;
        LogLine(s.board,
                "A message was not sent: another node holds MURMURIX.MSG and does "
                "not let go.");
        return;
    }
    if (c.ringBlocked) {
        c.ringBlocked = false;
        c.movesAgain = true;
        LogLine(s.board, "MURMURIX.MSG is free again; messages go out.");
    }
}

void SendControl(Session& s, Control type, std::string_view argument, int16_t targetNode,
                 int16_t targetRoom) {
    SendMessage(s, ControlText(type, argument), targetNode, targetRoom);
}

}  // namespace mx
