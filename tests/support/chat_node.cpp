/*
 * Runs the chat inside the test process on a fake clock, port and keyboard, one pass at a time.
 * enter() prepares the session and goes into the chat, pass() makes one turn of its loop, and
 * Settle() gives several nodes turns until none has work. The free functions put users and made-up
 * callers into the shared files and read the message ring.
 */
#include "support/chat_node.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <string>

#include "chat/chat_loop.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "terminal/output.h"
#include "util/strings.h"

namespace mx::test {

// The real name is stored in the case given, unlike BoardInstallation::AddUser(), which raises it
// to upper case.
void RegisterUser(const Installation& inst, std::string_view realName, std::string_view handle,
                  char gender, char actionsOn) {
    UserRecord user;
    user.RealName = PadTo(realName, 25);
    user.Handle = PadTo(handle, 16);
    user.ActionsOn = actionsOn;
    user.LastDate = "01-01-2026";
    user.Gender = gender;
    user.Spare = std::string(11, ' ');
    UserBytes bytes = Encode(user);
    std::string file = inst.read("DATA/MURMURIX.USR");
    file.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    inst.write("DATA/MURMURIX.USR", file);
}

namespace {

// The alive locks of the callers PutNode makes up, one per liveness file and node, held on
// opens of their own as another process would hold them.
void holdAlive(Session& s, int n) {
    // Never destroyed, so the locks last until the test process ends.
    static auto& held = *new std::map<std::string, SharedFile>;
    if (!s.board.files.liveness.IsOpen()) return;
    struct stat st {};
    if (::fstat(s.board.files.liveness.Fd(), &st) != 0) return;
    // Device and inode tell apart the liveness files of different installations. A file held open
    // here keeps its inode, so the key cannot come to mean another file.
    const std::string key =
        std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino) + ":" + std::to_string(n);
    if (held.count(key)) return;
    SharedFile f;
    f.Open(s.board.files.liveness.Path(), OpenMode::ReadWrite);
    // Only a lock that was gained is kept; if it is refused, PutNode() still writes its record.
    if (f.TryLock(LivenessOffset(n), 1)) held.emplace(key, std::move(f));
}

}  // namespace

void PutNode(Session& s, int n, std::string_view handle, char gender, int16_t room,
             bool configuring) {
    // Comes before the record is written, so the node is not listed before its lock has been tried
    // for.
    holdAlive(s, n);
    NodeRecord r;
    r.Active = 1;
    r.Configuring = configuring ? 1 : 0;
    r.RealName = std::string(handle) + " Test";
    r.Handle = std::string(handle);
    r.Gender = gender;
    r.Room = room;
    WriteNode(s.board, n, r);
}

// Uses up the session's pending messages. A read that yields nothing is skipped and the count is
// asked again.
std::vector<MessageRecord> ReadRing(Session& s) {
    std::vector<MessageRecord> out;
    while (s.ring.MessagePending() > 0)
        if (const std::optional<MessageRecord> m = s.ring.ReadNextMessage()) out.push_back(*m);
    return out;
}

// Borrows the session's ring and puts its own place back afterwards, so the chat still sees these
// messages. position moves on, and the next call returns only newer ones.
std::vector<MessageRecord> RingSince(Session& s, int32_t& position) {
    const int32_t own = s.ring.CurrMsg();
    s.ring.MoveTo(position);
    std::vector<MessageRecord> out = ReadRing(s);
    position = s.ring.CurrMsg();
    s.ring.MoveTo(own);
    return out;
}

// Starts from a blank screen on each call, so bytes must hold the output from its beginning.
std::vector<std::string> ScreenLines(std::string_view bytes) {
    VtermScreen screen(25, 80);
    screen.Feed(bytes);
    return screen.History();
}

ChatNode::ChatNode(const Installation& inst, int node, std::string_view realName,
                   std::string_view handle, char gender, std::shared_ptr<FakeClock> clock)
    : node_(inst, node, realName, std::move(clock)), s(node_.s), platform(node_.platform) {
    RegisterUser(inst, realName, handle, gender);
    s.board.Cfg.SimpleTimeOut = 60;
    s.board.Cfg.ComplexTimeOut = 600;
    s.board.Cfg.MaxGiveTime = 10;
    s.drop.PageLength = 24;
}

void ChatNode::enter() {
    // The callback keeps this pointer, so the node must stay at its address while the board may
    // call it.
    s.board.BusyLine = [this] { ShowChatBusy(s); };  // as start-up installs it
    OpenLog(s.board);
    node_.open();
    platform.portOpened = true;
    s.connection.PortActive = true;
    s.connection.LocalKeyboard = true;
    s.time.StartTick = platform.clock().Ticks();
    // A minute is 1092 ticks: 60 minutes left allow 65520, counted from StartTick.
    s.time.AllowedTicks = s.drop.MinutesLeft * 1092;
    s.time.TimeWarned = false;
    s.time.GivenMinutes = 0;
    ChatEntry(s);
    // Set only after ChatEntry() returns; if that throws, the flag is left as it was.
    inChat_ = true;
}

// One turn of the chat; the result says whether the node is still in it. When a held line blocks
// typed bytes, the clock moves at least one tick, so repeated passes get on.
bool ChatNode::pass() {
    if (!inChat_) return false;
    try {
        inChat_ = ChatPass(s);
        // A line held by the sending rule with more typed behind it: the real node sleeps
        // until the line's time (the connection holds the rest), but the fake idle wait does
        // not move the clock while typed bytes wait.  The time it would sleep goes by here.
        if (inChat_ && !s.chat.heldKey.empty() && platform.fakePort.CharsWaiting() &&
            platform.advanceOnIdle)
            clock()->Advance(
                static_cast<uint32_t>(std::max(1, s.chat.sending.TicksUntilNext(ticks()))));
    } catch (const RunError& e) {
        // An abort is an expected way out and is recorded; any other error goes on to the test.
        if (e.code != kErrAbort) throw;
        aborted_ = true;
        inChat_ = false;
    }
    return inChat_;
}

// The pass that leaves is not counted: leaving on the fourth returns 3. A result equal to limit
// means every pass stayed in the chat.
int ChatNode::passUntilLeft(int limit) {
    int passes = 0;
    while (passes < limit && pass()) ++passes;
    return passes;
}

void ChatNode::type(std::string_view bytes) { platform.fakePort.Feed(bytes); }

void ChatNode::pressLocal(std::string key) { platform.fakeKeyboard.Press(std::move(key)); }

bool ChatNode::hasWork() {
    // Input left over after the chat has ended is not work, otherwise Settle() would spin to its
    // limit.
    if (!inChat_) return false;
    const ChatState& c = s.chat;
    // A line held by the sending rule is work: the pass waits for its time.
    return !c.promptShown || c.lineCleared || !c.heldKey.empty() ||
           platform.fakePort.CharsWaiting() || !platform.fakeKeyboard.keys.empty() ||
           s.ring.MessagePending() > 0;
}

// fed_ counts the bytes already handed out: with 100 sent and fed_ at 80, the last 20 come back.
// The port's record must only grow, since substr throws when fed_ is past its end.
std::string ChatNode::takeSent() {
    std::string all = platform.fakePort.Sent();
    std::string fresh = all.substr(fed_);
    screen_.Feed(fresh);
    fed_ = all.size();
    return fresh;
}

// Catches up first, so a later takeSent() no longer returns the bytes consumed here.
VtermScreen& ChatNode::screen() {
    takeSent();
    return screen_;
}

// One node's pass can give another work, so it takes a whole idle round to stop. The limit is
// tested between rounds: with limit 10 and three busy nodes, 9 passes become 12. A result below
// limit means all were idle.
int Settle(std::initializer_list<ChatNode*> nodes, int limit) {
    int passes = 0;
    while (passes < limit) {
        bool any = false;
        for (ChatNode* n : nodes) {
            if (!n->hasWork()) continue;
            any = true;
            n->pass();
            ++passes;
        }
        if (!any) break;
    }
    return passes;
}

}  // namespace mx::test
