#pragma once
// All state of one node's visit, owned by one Session.  Routines take Session& and reach the
// machine only through s.platform, so a test can run several nodes in one process, each with
// its own Session, on the same shared files.
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "files/config.h"
#include "files/drop_file.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/dos_files.h"
#include "platform/platform.h"

namespace mx {

inline constexpr const char* kVersion = "v3.00";

/// Process state of the visit.
struct Visit {
    bool LocalMode = false;
    bool NoErrorTrap = false;
    bool InitMode = false;         // the INIT switch
    bool NoFossil = false;         // the NOF switch
    std::string HomeDir;
    std::string IrqText, BaseText;
    int16_t IrqNumber = 0;
    int16_t BaseAddress = 0;
    int PortNumber = 0;
    bool PortActive = false;
    bool LocalKeyboard = false;
    float DVVersion = -1.0f;
    std::string KitId;             // PortNotice
    uint32_t StartTick = 0;
    int32_t AllowedTicks = 0;
    int16_t GivenMinutes = 0;
    bool TimeWarned = false;
    std::array<int16_t, 256> IgnoreTable{};
    std::vector<std::string> BadWords;  // numbered from 1 in the behaviour; index 0 here
    std::vector<std::string> Actions;
    bool SysopFlag = false;
    bool DebugMode = false;
    bool NewUser = false;
    int32_t MyUserIndex = -1;
    int16_t StopFlag = 0;          // the More prompt's answer
    std::string StatusText;
    bool CarrierHandlerInstalled = false;
    bool HandlingCarrierLoss = false;
};

/// The error trap's state.
struct ErrorTrap {
    int16_t ErrorLevel = 1;
    int16_t ShareErrors = 0;
    std::string LastShareDate, LastShareTime;
    bool InLogLine = false;        // LogLine runs with the first-level behaviour
    bool Handling = false;         // the trap's own clean-up steps are running
};

/// The files opened for the run.
struct SharedFiles {
    SharedFile text;      // MURMURIX.DAT
    SharedFile users;     // MURMURIX.USR
    SharedFile nodes;     // MURMURIX.DTA
    SharedFile nodeInfo;  // NODEINFO.DAT
    SharedFile messages;  // MURMURIX.MSG
    SharedFile rooms;     // MURMURIX.RMS
    SharedFile log;       // MURMLOG!.<node>
    bool LogOpen = false;
    SharedFile record;    // MURMURIX.REC while RECORD is on
    bool Recording = false;
    FileSearch search;    // FindFile's private search state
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
};

struct Session {
    explicit Session(Platform& p) : platform(p) {}
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    Platform& platform;
    Config Cfg;
    DropValues drop;
    Visit visit;
    ErrorTrap trap;
    SharedFiles files;
    NodeInfoState nodeInfo;
    NodeRecord MyNode, OtherNode;
    UserRecord MyUser;
    RoomRecord RoomBuffer;
    MessageRecord MsgBuffer;
    int32_t CurrMsg = 0;
    ChatState chat;
    std::vector<std::string> args;  // the command line after the program name
};

}  // namespace mx
