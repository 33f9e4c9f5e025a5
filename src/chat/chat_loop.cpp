#include "chat/chat_loop.h"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "chat/commands.h"
#include "chat/message_handling.h"
#include "chat/split_at_width.h"
#include "chat/visit_status.h"
#include "features/actions.h"
#include "features/language_filter.h"
#include "features/link_view.h"
#include "features/recent_lines.h"
#include "features/registration.h"
#include "features/rooms.h"
#include "features/user_lists.h"
#include "files/chat_line.h"
#include "files/config.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_files.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/display_file.h"
#include "terminal/line_editing.h"
#include "terminal/output.h"
#include "terminal/status_line.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/listening.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

constexpr int32_t kRoomCheckTicks = 182;
// A node's process that ends closes the liveness file, and the kernel reports the close a
// moment before it drops the process's locks: the check runs at once, then again this many
// ticks after the check before.
constexpr int32_t kLivenessFollowUps[] = {2, 18};
constexpr int kLivenessFollowUpCount = 2;
constexpr uint8_t kF10 = 68;  // scan code of the key that throws the caller out
// Waiting in one go for longer than this is never needed: the real platform wakes at least
// once a second anyway, and deadlines beyond a day would be ambiguous on the wrapping clock.
constexpr int64_t kLongestIdle = kTicksPerMinute;

uint32_t now(Session& s) { return s.platform.clock().Ticks(); }

// The chat's keyboard time-out points in ticks (terminal/time_limits.h).
int32_t timeoutTicks(const Session& s, int32_t ticksPerSecond) {
    return TimeoutTicks(s.board.Cfg.ComplexTimeOut, ticksPerSecond);
}

// The marks a caller can never type: a colour code's and a control message's.
bool neverTyped(char ch) { return ch == kCodeMark || ch == kControlMark; }

// The one place a caller types "@": a name of another board ("/Bob@BETA text", "/IGNORE
// Bob@BETA"), in a command's first word or in the name after an ignore word.  Text that
// reaches other callers never holds one, so no colour code can be typed into it.
bool networkNameTyped(std::string_view line) {
    if (line.empty() || line[0] != '/') return false;
    const size_t space = line.find(' ');
    if (space == std::string_view::npos) return true;
    if (line.find(' ', space + 1) != std::string_view::npos) return false;
    const std::string word = TrimUpper(line.substr(1, space - 1));
    return word == "IGNORE" || word == "IGN" || word == "UNIGNORE" || word == "UNIGN";
}

bool actionLine(Session& s, std::string_view line) {
    return s.MyUser.ActionsOn == 'Y' && FindAction(s, line) > 0;
}

// The plain words for a way out of the loop that nothing more particular was noted for.
const char* wayOutOf(ChatExit how) {
    switch (how) {
        case ChatExit::Quit:
            return "the caller quit";
        case ChatExit::OutOfTime:
            return "out of time";
        case ChatExit::Forced:
            return "thrown out at the local console (F10)";
        case ChatExit::SneakOut:
            return "the sysop sneaked out";
        case ChatExit::Evac:
            return "evacuation";
        case ChatExit::Removed:
            return "zapped by a sysop";
        case ChatExit::None:
            break;
    }
    return "";
}

// Every normal way out: the trap back at its level for the way out, then the loop ends.
bool leave(Session& s, ChatExit how) {
    if (s.chat.exit == ChatExit::None) s.chat.exit = how;
    NoteWayOut(s, wayOutOf(s.chat.exit));
    // Its own notice has gone out: a node that clears this one after all owes none.
    NoteVisitState(s.board, VisitState::Entered);
    InstallErrorTrap(s, 2);
    return false;
}

// ---- Lines -----------------------------------------------------------------------------

// Step 2 of a chat line: the line, or the first part of a wrapped one, to the room.
void sendChatText(Session& s, const std::string& line) {
    if (line.empty()) {
        WriteLine(s);
        WhoIsHere(s);
    } else if (line.find('^') != std::string::npos) {
        WriteLine(s);
        WriteText(s, Text::CaretRefused);
    } else if (!LanguageFilter(s, line)) {
        SendMessage(s, line, s.chat.chatDestination, s.MyNode.Room);
        WriteLine(s);
        WriteText(s, Text::LineSent);
    } else {
        LogLine(s.board, "Used Vulgar Language...");
        WriteLine(s);
        WriteText(s, Text::LineFiltered);
    }
}

// After every command, action line and chat line.
void afterLine(Session& s) {
    ChatState& c = s.chat;
    c.inputLine.clear();
    if (c.continuation) {
        WriteText(s, Text::ChatPrompt, {}, LineEnd::None);
        OutTyped(s, c.carried);
        c.inputLine = c.carried;
        c.carried.clear();
        c.continuation = false;
    }
}

void enterLine(Session& s) {
    ChatState& c = s.chat;
    c.promptShown = false;
    std::string line = c.inputLine;
    if (!line.empty()) s.caller.LastLine = line;
    CallerHasRead(s);
    if (!line.empty() && line[0] == '/') {
        // What a command shows (help pages, lists, a room's recent lines) waits at full pages.
        PagedOutput paged(s);
        RunCommand(s, line);
    } else if (actionLine(s, line)) {
        ActionLine(s, line);
    } else {
        c.chatDestination = 0;
        sendChatText(s, line);
    }
    if (c.exit == ChatExit::None) afterLine(s);
}

// A printable character arrives while the line is full: the text up to the last space goes
// out as the first part of a continued line, the rest stays to be typed on.
void wrapLine(Session& s, char ch) {
    ChatState& c = s.chat;
    std::string line = c.inputLine + ch;
    std::string first, rest;
    SplitAtWidth(line, first, rest, static_cast<int>(kWrapColumn));
    int erase = static_cast<int>(line.size() - first.size());
    c.inputLine = first;
    OutTyped(s, std::string(1, ch));
    c.chatDestination = MessageRecord::kContinuedLine;
    c.continuation = true;
    c.carried = rest;
    EraseChars(s, erase);
    sendChatText(s, first);
    afterLine(s);
}

void printable(Session& s, uint8_t code) {
    ChatState& c = s.chat;
    c.keyTick = now(s);
    c.keyLimit = timeoutTicks(s, kNextKeyTicksPerSecond);
    char ch = static_cast<char>(code);
    if (c.inputLine.size() < kTypedLineWidth) {
        c.inputLine += ch;
        OutTyped(s, std::string(1, ch));
        return;
    }
    // Commands and action lines do not wrap: what goes beyond the width is dropped.
    if (c.inputLine[0] == '/' || actionLine(s, c.inputLine)) return;
    wrapLine(s, ch);
}

// ---- The duties of a pass --------------------------------------------------------------

void roomCheck(Session& s) {
    ChatState& c = s.chat;
    uint32_t t = now(s);
    bool due = c.checkedOnce ? ElapsedTicks(t, c.checkTick) > kRoomCheckTicks : t != c.entryTick;
    if (!due) return;
    c.checkedOnce = true;
    RefreshTexts(s.board);
    const NodeRecord mine = ReadNode(s.board, s.board.Node);
    c.checkTick = now(s);
    if (!mine.InChat()) {
        // A sysop cleared or hid this node's record while its caller is here.  Their own: they
        // stay where they were, unlisted.  Another's: the caller is told and leaves the chat,
        // rather than go on talking as if in a room the record no longer says (a room's lines
        // would reach MAIN).
        if (c.hidden) {
            ClearDeadNodes(s.board);
            return;
        }
        ClearForNotice(s);
        WriteText(s, Text::NodeClearedNotice);
        NoteWayOut(s, "the node's record was cleared by a sysop (HIDE or CLEAR) in the chat");
        c.exit = ChatExit::Removed;
        return;
    }
    s.MyNode = mine;
    int room = s.MyNode.Room;
    if (room != 0) {
        // A room number no node owns cannot exist: back to MAIN as for a closed room.
        if (!ValidNode(s.board, room)) {
            JoinCmd(s, "MAIN");
        } else {
            if (!ReadRoom(s.board, room).IsOpen()) JoinCmd(s, "MAIN");
        }
    }
    room = s.MyNode.Room;
    if (room != 0 && room != s.board.Node && ValidNode(s.board, room)) {
        if (!ReadNode(s.board, room).InChat()) JoinCmd(s, "MAIN");
    }
    // At this pace too, in case the close of a node that died went unnoticed.
    ClearDeadNodes(s.board);
    // And the ring is looked at, rung or not: a bell a writer could not ring, or a writer of
    // an older version that rings none, delays a record by this much at most.
    c.lookAtRing = true;
    c.checkTick = now(s);
}

// A node whose process has ended (the platform saw it close the liveness file) is cleared
// by the first node that looks; the look costs nothing while no process ends.
void livenessCheck(Session& s) {
    ChatState& c = s.chat;
    const uint32_t t = now(s);
    if (s.platform.takeFileClosed()) {
        c.livenessFollowUp = 0;
    } else if (c.livenessFollowUp < 0 ||
               ElapsedTicks(t, c.livenessTick) < kLivenessFollowUps[c.livenessFollowUp]) {
        return;
    } else if (++c.livenessFollowUp >= kLivenessFollowUpCount) {
        c.livenessFollowUp = -1;
    }
    c.livenessTick = t;
    ClearDeadNodes(s.board);
}

enum class KeyResult { None, Taken, F10 };

KeyResult readKey(Session& s, std::string& key) {
    key.clear();
    if (s.connection.LocalKeyboard) {
        key = s.platform.keyboard().ReadKey();
        if (!key.empty()) {
            if (key.size() >= 2 && key[0] == '\0' && static_cast<uint8_t>(key[1]) == kF10)
                return KeyResult::F10;
            return KeyResult::Taken;
        }
    }
    if (s.connection.PortActive) {
        key = PortReadKey(s);
        // The carrier is watched here: a lost one ends the visit before the key counts.
        CheckCarrier(s);
        if (!key.empty()) return KeyResult::Taken;
    }
    return KeyResult::None;
}

// Erases characters at the end of the input line, on the screens and in the line.
void eraseTyped(Session& s, size_t count) {
    ChatState& c = s.chat;
    count = std::min(count, c.inputLine.size());
    if (count == 0) return;
    EraseChars(s, static_cast<int>(count));
    c.inputLine.resize(c.inputLine.size() - count);
}

// Up: the line being typed gives way to the last line the caller entered, as far as it can
// be typed into the input line.  Before the first line there is nothing to bring back.
void recallLine(Session& s) {
    ChatState& c = s.chat;
    if (s.caller.LastLine.empty()) return;
    eraseTyped(s, c.inputLine.size());
    std::string line;
    for (char ch : s.caller.LastLine) {
        const auto code = static_cast<uint8_t>(ch);
        if (code >= 32 && !neverTyped(ch) && line.size() < kTypedLineWidth) line += ch;
    }
    c.inputLine = line;
    OutTyped(s, line);
}

// True when the key sends a line: Enter, or a character that wraps a full chat line.
bool sendsALine(Session& s, const std::string& key) {
    if (key.empty() || LineEditOf(key) != LineEdit::None) return false;
    const auto code = static_cast<uint8_t>(key[0]);
    if (code == 13) return true;
    if (code < 32 || neverTyped(static_cast<char>(code))) return false;
    const std::string& line = s.chat.inputLine;
    return line.size() >= kTypedLineWidth && line[0] != '/' && !actionLine(s, line);
}

// The sending rule: a key that sends a line goes now or waits, and while it waits nothing
// more is read, so what the caller types or pastes after it waits in the connection.  The
// caller is told once while lines keep waiting.  `held`: the key has waited already.
bool sendingRuleLets(Session& s, const std::string& key, bool held) {
    ChatState& c = s.chat;
    if (!sendsALine(s, key)) return true;
    const uint32_t t = now(s);
    if (c.sending.MayGo(t)) {
        c.sending.Went(t);
        c.heldKey.clear();
        if (!held) c.toldLinesWait = false;
        return true;
    }
    c.heldKey = key;
    if (!c.toldLinesWait) {
        c.toldLinesWait = true;
        ClearForNotice(s);
        WriteText(s, Text::LinesWait);
    }
    return false;
}

// What became of the caller's sending while a node that does not answer held the ring.
void tellRingState(Session& s) {
    ChatState& c = s.chat;
    if (c.notSent) {
        c.notSent = false;
        ClearForNotice(s);
        WriteText(s, Text::RingStuck);
    }
    if (c.movesAgain) {
        c.movesAgain = false;
        ClearForNotice(s);
        WriteText(s, Text::RingMovesAgain);
    }
}

// A line waiting for the sending rule: no key is read meanwhile, but the carrier is watched.
KeyResult takeHeldKey(Session& s, std::string& key) {
    if (s.connection.PortActive) CheckCarrier(s);
    if (!s.chat.sending.MayGo(now(s))) return KeyResult::None;
    key = s.chat.heldKey;
    return KeyResult::Taken;
}

void dispatchKey(Session& s, const std::string& key) {
    ChatState& c = s.chat;
    switch (LineEditOf(key)) {
        case LineEdit::Erase:
            eraseTyped(s, 1);
            return;
        case LineEdit::ClearLine:
            eraseTyped(s, c.inputLine.size());
            return;
        case LineEdit::EraseWord:
            eraseTyped(s, WordEraseLength(c.inputLine));
            return;
        case LineEdit::Recall:
            recallLine(s);
            return;
        case LineEdit::None:
            break;
    }
    const auto code = static_cast<uint8_t>(key[0]);
    switch (code) {
        case 13:
            enterLine(s);
            return;
        default:
            if (neverTyped(static_cast<char>(code)) &&
                !(code == static_cast<uint8_t>(kCodeMark) && networkNameTyped(s.chat.inputLine)))
                return;
            // Controls, and the cursor and function keys (NUL and a scan code), are no text.
            if (code < 32) return;
            printable(s, code);
    }
}

[[noreturn]] void keyboardTimeout(Session& s) {
    LogLine(s.board, "Keyboard Timeout...");
    NoteWayOut(s, "keyboard time-out: no key for " + Dec(s.board.Cfg.ComplexTimeOut) + " seconds");
    WriteLine(s, "@0C@...Keyboard Timeout, Dropping Carrier...");
    WriteLine(s);
    // Addressed to this node itself: no other node acts on it.
    SendControl(s, Control::RemoveUser, {}, s.board.Node, s.MyNode.Room);
    // The room is told as of a caller whose line dropped (which the hang-up makes it), so that
    // nobody here, nor on a linked board, keeps a caller listed who has gone; a local caller,
    // who is not hung up on, has left.
    SendControl(s, s.switches.LocalMode ? Control::Exit : Control::NoCarrier, {}, 0, s.MyNode.Room);
    HangUp(s);
    RaiseAbort();
}

// The beep point lies a fixed time after entry; from then on the time since the last
// printable key is compared with the key limit.
void keyboardCheck(Session& s) {
    ChatState& c = s.chat;
    uint32_t t = now(s);
    if (ElapsedTicks(t, c.entryTick) <= timeoutTicks(s, kBellTicksPerSecond)) return;
    if (!c.warningBeeped) {
        OutText(s, "\x07", LineEnd::None);
        c.warningBeeped = true;
    }
    if (ElapsedTicks(t, c.keyTick) > c.keyLimit) keyboardTimeout(s);
}

// Ticks from now until the next point at which a pass has something to do without input:
// the keyboard beep or drop, the room check, the five-minute warning, the end of the
// allowance.  Each point lies one tick after the limit it is compared with.
uint32_t ticksToNextPoint(Session& s) {
    const ChatState& c = s.chat;
    uint32_t t = now(s);
    int64_t next = kLongestIdle;
    auto consider = [&](int64_t ticks) { next = std::min(next, std::max<int64_t>(ticks, 0)); };

    int64_t sinceEntry = ElapsedTicks(t, c.entryTick);
    int64_t beepPoint = static_cast<int64_t>(timeoutTicks(s, kBellTicksPerSecond)) + 1 - sinceEntry;
    if (!c.warningBeeped) consider(beepPoint);
    int64_t dropPoint = static_cast<int64_t>(c.keyLimit) + 1 - ElapsedTicks(t, c.keyTick);
    consider(std::max(dropPoint, beepPoint));

    if (c.checkedOnce)
        consider(kRoomCheckTicks + 1 - static_cast<int64_t>(ElapsedTicks(t, c.checkTick)));
    else
        consider(t == c.entryTick ? 1 : 0);

    consider(TicksToAllowancePoint(s));
    if (!c.heldKey.empty()) consider(s.chat.sending.TicksUntilNext(t));
    if (c.livenessFollowUp >= 0)
        consider(kLivenessFollowUps[c.livenessFollowUp] -
                 static_cast<int64_t>(ElapsedTicks(t, c.livenessTick)));
    return static_cast<uint32_t>(next);
}

}  // namespace

void ChatEntry(Session& s) {
    InstallErrorTrap(s, 2);
    s.chat = ChatState{};
    s.chat.entered = true;
    if (const std::optional<SendingRule> rule = ParseLineRate(s.env.LineRateText))
        s.chat.sending = *rule;
    else
        LogLine(s.board, "MXLINERATE=" + s.env.LineRateText +
                             " is neither off nor burst,lines-a-second (10,2); 10,2 is used.");
    if (s.board.files.messages.IsOpen()) FollowBells(s);
    if (s.board.files.liveness.IsOpen()) s.platform.watchForCloses(s.board.files.liveness.Path());
    // The first screens (the end of the registration, the user list, who is here, the
    // welcome, the recent lines) wait at every full page, so that nothing scrolls away unread.
    std::optional<PagedOutput> paged(std::in_place, s);
    if (s.caller.NewUser) RegisterNewUser(s);
    ListUsers(s);
    WhoIsHere(s);
    // What is said in MAIN leaves the board while a link holds a node: the caller is told.
    if (const int link = FindLinkNode(s.board); link > 0) {
        WriteText(s, Text::MainIsLinked);
        ShowNetTopic(s, link);
    }
    LogLine(s.board,
            Trim(s.drop.CallerName) + " (" + Trim(s.MyUser.Handle) + ") entering Murmurix...");
    s.MyUser.LastDate = s.platform.clock().DateText();
    if (s.caller.MyUserIndex > 0) WriteUser(s.board, s.caller.MyUserIndex, s.MyUser);
    DisplayFile(s, DirPrefix(s.board.Cfg.DataPath) + "WELCOME.BBS");
    ShowRecentLines(s);
    paged.reset();

    ChatState& c = s.chat;
    c.entryTick = c.keyTick = c.checkTick = now(s);
    c.keyLimit = timeoutTicks(s, kFirstKeyTicksPerSecond);
    c.warningBeeped = false;
    c.promptShown = false;
    SendControl(s, Control::Entrance, {}, 0, s.MyNode.Room);
    NoteVisitState(s.board, VisitState::InChat);
    NoteVisitStatus(s);
    InstallErrorTrap(s, 3);
}

bool ChatPass(Session& s) {
    ChatState& c = s.chat;
    bool busy = false;
    FollowScreenSize(s);

    if (!c.promptShown) {
        WriteText(s, Text::ChatPrompt, {}, LineEnd::None);
        c.promptShown = true;
    }

    switch (CheckTime(s)) {
        case TimeCheck::UsedUp:
            LogLine(s.board, Trim(s.drop.CallerName) + " out of time...");
            WriteLine(s);
            WriteText(s, Text::OutOfTimeGoodbye);
            WriteLine(s);
            SendControl(s, Control::OutOfTime, {}, 0, s.MyNode.Room);
            WaitOneSecond(s);
            ClearNode(s.board, s.board.Node);
            return leave(s, ChatExit::OutOfTime);
        case TimeCheck::WarnedNow:
            WriteText(s, Text::FiveMinutesLeft);
            break;
        case TimeCheck::Plenty:
            break;
    }

    roomCheck(s);
    if (c.exit != ChatExit::None) return leave(s, c.exit);
    livenessCheck(s);

    // The ring's head is read when it may have moved: after a bell this node answers (or a
    // change of the ring itself) rang, while messages are known to wait, or at the room
    // check.  A gap either read found is told before the message that came after it.
    if (s.board.files.messages.IsOpen()) FollowBells(s);
    const bool ringMoved =
        s.ring.Behind() || std::exchange(c.lookAtRing, false) || s.platform.takeWatchedChange();
    if (ringMoved) {
        const bool pending = s.ring.MessagePending() > 0;
        // What rang none of this node's bells (it was woken for another record, or by the
        // bell that rings twice a lap) is passed over at once: it would show nothing.
        const std::optional<MessageRecord> message = pending ? ReadNextHeard(s) : std::nullopt;
        HandleMissed(s, s.ring.TakeMissed());
        if (message && c.exit == ChatExit::None) HandleMessage(s, *message);
        busy = busy || pending;
        if (c.exit != ChatExit::None) return leave(s, c.exit);
    }

    if (c.lineCleared) {
        WriteText(s, Text::ChatPrompt, {}, LineEnd::None);
        OutTyped(s, c.inputLine);
        c.lineCleared = false;
    }

    std::string key;
    const bool held = !c.heldKey.empty();
    switch (held ? takeHeldKey(s, key) : readKey(s, key)) {
        case KeyResult::F10:
            OutText(s, "", LineEnd::Return);
            WriteText(s, Text::SysopEndedVisit);
            WriteLine(s);
            SendControl(s, Control::Forced, {}, 0, s.MyNode.Room);
            return leave(s, ChatExit::Forced);
        case KeyResult::Taken:
            busy = true;
            if (!sendingRuleLets(s, key, held)) break;
            dispatchKey(s, key);
            tellRingState(s);
            if (c.exit != ChatExit::None) return leave(s, c.exit);
            break;
        case KeyResult::None:
            break;
    }

    keyboardCheck(s);

    // A pass without work waits for input, a message or the next time point instead of
    // spinning.
    if (!busy) {
        NoteVisitStatus(s);
        s.platform.idle(ticksToNextPoint(s));
    }
    return true;
}

void RunChat(Session& s) {
    ChatEntry(s);
    while (ChatPass(s)) {
    }
    InstallErrorTrap(s, 2);
}

}  // namespace mx
