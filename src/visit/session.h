#pragma once
// A caller's visit: who the caller is, their connection and screen, their time and the chat's
// state, as plain records, one per kind of state; and the Board the visit is on (files/board.h),
// which holds the shared files and this node's number.  Routines of the visit take Session&
// and pass its Board to the file layer, so a test can run several nodes in one process, each
// with its own Session, on the same shared files.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "files/board.h"
#include "files/doorbells.h"
#include "files/message_ring.h"
#include "files/node_status.h"
#include "ground/records.h"
#include "visit/sending_rule.h"

namespace mx {

/// The command-line switches.
struct Switches {
    bool LocalMode = false;
    bool InitMode = false;  // INIT
    bool NoFossil = false;  // NOF
};

/// The options of the command line (startup/command_line.h).
struct StartOptions {
    std::string DropFile;  // -d: a drop file or its directory; empty: the current directory
    int16_t Node = 0;      // -n: the node number instead of the drop file's; 0: not given
    std::string Charset;   // --charset: "cp437", "utf8" or "auto"; empty: MXCHARSET, else cp437
};

/// What the environment told start-up.
struct Environment {
    std::string HomeDir;
    std::string IrqText, BaseText;
    std::string LineRateText;  // MXLINERATE: the sending rule (visit/sending_rule.h)
    int16_t IrqNumber = 0;
    int16_t BaseAddress = 0;
};

/// The caller's connection and the local console.
struct ConnectionState {
    int PortNumber = 0;
    bool PortActive = false;
    /// Carrier loss ends the visit from this point of start-up on (never in LOCAL mode).
    bool CarrierWatched = false;
    bool LocalKeyboard = false;
    /// The drop file has been read: its port says whether the caller is remote.
    bool DropFileRead = false;
    std::string KitId;        // PortNotice
    std::string CallerWords;  // the connection as the first screen names it (Port::CallerWords)
};

/// The caller's chat time.
struct ChatTime {
    uint32_t StartTick = 0;
    int32_t AllowedTicks = 0;
    int16_t GivenMinutes = 0;
    bool TimeWarned = false;
};

/// Who the caller is in the chat and what they chose for this visit.
struct CallerState {
    std::array<int16_t, 256> IgnoreTable{};
    bool SysopFlag = false;
    bool DebugMode = false;
    bool NewUser = false;
    int32_t MyUserIndex = -1;
    std::string LastLine;  // the last line the caller sent in the chat; Up brings it back
};

/// The lists loaded at start-up.
struct WordLists {
    std::vector<std::string> BadWords;  // numbered from 1 in the files; index 0 here
    std::vector<std::string> Actions;
};

/// The output writer's and the status line's state.
struct OutputState {
    int16_t StopFlag = 0;  // the More prompt's answer
    /// Lines ended since the caller last had the screen to read (a More prompt, a key).
    int LinesShown = 0;
    /// A paged stretch is on (PagedOutput): a full screen waits at the More prompt.
    bool Paged = false;
    bool InMorePrompt = false;
    std::string StatusText;
    SharedFile record;  // MURMURIX.REC while RECORD is on
    bool Recording = false;
};

/// The error trap's state (the count of sharing violations is the Board's).
struct ErrorTrap {
    int16_t ErrorLevel = 1;
    std::string WayOut;  // how the visit ends, in plain words for the log (NoteWayOut)
};

/// How the chat loop was left, for the normal way out and for tests.
enum class ChatExit { None, Quit, OutOfTime, Forced, SneakOut, Evac, Removed };

/// The chat loop's state for one visit.
struct ChatState {
    std::string inputLine;
    bool promptShown = false;
    bool lineCleared = false;
    uint32_t entryTick = 0, keyTick = 0, checkTick = 0;
    int32_t keyLimit = 0;
    bool warningBeeped = false;
    bool checkedOnce = false;
    int16_t chatDestination = 0;
    bool continuation = false;
    std::string carried;
    ChatExit exit = ChatExit::None;
    std::vector<std::string> unknownTypesLogged;  // control types this visit did not know
    bool entered = false;        // the visit has begun (ChatEntry): start-up is over
    uint32_t livenessTick = 0;   // the last liveness check after a node's process ended
    int livenessFollowUp = -1;   // the next check after it that is still due, -1 none
    SendingRule sending;         // how fast the caller's lines may go out
    std::string heldKey;         // the key that sends a line, waiting for the sending rule
    bool toldLinesWait = false;  // the caller has been told that lines wait their turn
    // A writer that does not answer holds the ring's header lock (a node stopped inside its
    // append): what is sent meanwhile is not sent, the caller is told (notSent), and once a
    // message goes out again the caller is told that too (movesAgain).
    bool ringBlocked = false;
    bool notSent = false;
    bool movesAgain = false;
    std::optional<NodeStatus> statusWritten;  // this node's MURMURIX.NST record as written last
    bool statusUnavailable = false;           // the file cannot be opened: it is not written
    std::optional<Listener> answering;        // the bells the platform watches for this visit
    bool lookAtRing = false;  // read the head at the next pass, rung or not (the room check)
};

struct Session {
    explicit Session(Platform& p) : platform(p), board(p) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Platform& platform;
    Board board;
    /// This node's place in the message ring.
    RingReader ring{board};
    DropValues drop;
    Switches switches;
    StartOptions options;
    Environment env;
    ConnectionState connection;
    ChatTime time;
    CallerState caller;
    WordLists lists;
    OutputState output;
    ErrorTrap trap;
    NodeRecord MyNode;
    UserRecord MyUser;
    ChatState chat;
    std::vector<std::string> args;  // the command line's classic words (LOCAL, INIT, ...)
};

/// Sets ErrorLevel: 1 before the node has entered the table, 2 afterwards, 3 in the chat.
inline void InstallErrorTrap(Session& s, int level) {
    s.trap.ErrorLevel = static_cast<int16_t>(level);
}

/// Notes how the visit ends ("carrier lost", "dropped by the sysop on node 2 (Sue)"); the log
/// says it before the run's last line.  The first cause noted is the one that counts.
inline void NoteWayOut(Session& s, std::string text) {
    if (s.trap.WayOut.empty()) s.trap.WayOut = std::move(text);
}

}  // namespace mx
