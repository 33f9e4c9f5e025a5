#pragma once
// All state of one node's visit, owned by one Session: plain records, one per kind of state.
// Routines take Session& and reach the machine only through s.platform, so a test can run
// several nodes in one process, each with its own Session, on the same shared files.
//
// The Session is the ground every layer stands on, so it names the platform and the open
// files only by declaration: platform/platform.h defines Platform, files/shared_files.h the
// files opened for the run (and the Session's constructor and destructor, which own them).
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "ground/records.h"

namespace mx {

class Platform;
struct SharedFiles;

/// The command-line switches.
struct Switches {
    bool LocalMode = false;
    bool NoErrorTrap = false;  // NOERR
    bool InitMode = false;     // INIT
    bool NoFossil = false;     // NOF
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
    float DVVersion = -1.0f;
    std::string KitId;  // PortNotice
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

struct Session;

/// The output writer's and the status line's state.
struct OutputState {
    int16_t StopFlag = 0;  // the More prompt's answer
    std::string StatusText;
    /// Shows the caller that the node is waiting for a lock (installed by start-up; the
    /// file layer cannot write to the caller itself).  Nothing when not set.
    void (*BusyLine)(Session&) = nullptr;
};

/// The error trap's state.
struct ErrorTrap {
    int16_t ErrorLevel = 1;
    int16_t ShareErrors = 0;
    std::string LastShareDate, LastShareTime;
    bool InLogLine = false;  // LogLine is writing: a failure there is neither retried nor logged
    bool Handling = false;   // the trap's own clean-up steps are running
    std::string WayOut;      // how the visit ends, in plain words for the log (NoteWayOut)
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
    bool entered = false;       // the visit has begun (ChatEntry): start-up is over
    uint32_t livenessTick = 0;  // the last liveness check after a node's process ended
    int livenessFollowUp = -1;  // the next check after it that is still due, -1 none
};

struct Session {
    /// Defined in files/shared_files.cpp, where the open files are a complete type.
    explicit Session(Platform& p);
    ~Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

private:
    std::unique_ptr<SharedFiles> openFiles_;

public:
    Platform& platform;
    SharedFiles& files;
    Config Cfg;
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
    NodeInfoState nodeInfo;
    NodeRecord MyNode, OtherNode;
    UserRecord MyUser;
    RoomRecord RoomBuffer;
    MessageRecord MsgBuffer;
    int32_t CurrMsg = 0;
    int32_t KnownHead = -1;  // a MsgHead found ahead of CurrMsg; -1: to be read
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
