#include "startup/open_shared.h"

#include "files/config.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_entry.h"
#include "files/node_info.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "files/text_table.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "platform/shared_folder.h"
#include "startup/local_print.h"
#include "startup/refuse_start.h"
#include "startup/shutdown.h"
#include "startup/start_failure.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

void announce(Session& s, const std::string& path) {
    const std::string line = "Opening " + path + "...";
    PrintLine(s, line);
    LogLine(s.board, line);
}

void notFound(Session& s) {
    PrintLine(s, "Error: File Not Found.");
    LogLine(s.board, "Error: File Not Found.");
}

// Two nodes starting at the same moment meet each other's locks here too, so every open and
// every step goes through the trap's retry.
void openShared(Session& s, SharedFile& f, const std::string& path, OpenMode mode) {
    Retry(s.board, [&] { f.Open(path, mode); });
}

// The caller's record as the node enters: a caller not yet in the user file enters as a new
// user until registration writes the real values.
NodeRecord entryRecord(const Session& s) {
    NodeRecord me;
    me.Active = 1;
    if (s.caller.NewUser) {
        me.RealName = "New User";
        me.Handle = "New.User";
        me.Gender = 'M';
    } else {
        me.RealName = s.drop.CallerName;
        me.Handle = s.MyUser.Handle;
        me.Gender = s.MyUser.Gender;
    }
    me.Room = 0;
    return me;
}

// The node number is taken as every program takes one (files/node_entry.h); one that a
// running process holds refuses the start, and nothing of that process's is touched.
LeftBehind takeNode(Session& s) {
    s.MyNode = entryRecord(s);
    const NodeTaking taking = TakeNode(s.board, s.MyNode, VisitState::Entered);
    if (!taking.Taken && taking.Alive == AliveLock::Unavailable)
        EndStart(s,
                 s.board.files.liveness.Path() +
                     ": the RAM directory's file system refuses byte-range locks, while line "
                     "13 of MURMURIX.CFG (file locking) is ON; set line 13 OFF to run without "
                     "locks and without liveness, or put the RAM directory on a file system "
                     "with locks",
                 Refusal::Fault, true);
    if (taking.Alive == AliveLock::Unshared)
        TellSysop(s, "Warning: " + s.board.files.liveness.Path() +
                         " holds this node's lock, but a second open of the file does not see "
                         "it: locks are not shared on this file system, so this node clears "
                         "no other node (a node that ends without its way out stays listed "
                         "until /CLEAR)");
    if (!taking.Taken)
        RefuseStart(s,
                    "the node is in use: another running murmurix process holds it; this one "
                    "ends without touching it (give each process a node number of its own)",
                    GetText(s.board, Text::NodeInUse, Dec(s.board.Node)));
    return taking.Left;
}

void readSysops(Session& s, const std::string& path) {
    announce(s, path);
    s.caller.SysopFlag = false;
    const std::string caller = TrimUpper(s.drop.CallerName);
    LineReader reader = Retry(s.board, [&] { return LineReader(path); });
    while (!reader.AtEnd()) {
        // A blank line is no entry: it would make a caller without a name a sysop.
        const std::string entry = TrimUpper(reader.ReadLine());
        if (!entry.empty() && entry == caller) {
            LogLine(s.board, "SysOp Status Granted.");
            s.caller.SysopFlag = true;
        }
    }
}

// The steps after the node has entered the table.  Returns false when NODEINFO.DAT is
// missing (the node has then been cleared already).  What a run that is gone left on this
// node number is cleared on the way, each part once its file is open.
bool afterEntry(Session& s, const std::string& D, const std::string& R, const std::string& X,
                const LeftBehind& left) {
    const std::string nodeInfo = ResolvePath(X + "NODEINFO.DAT");
    announce(s, nodeInfo);
    if (!FileExists(nodeInfo)) {
        notFound(s);
        NoteWayOut(s, nodeInfo + " is missing");
        ClearNode(s.board, s.board.Node);
        ReportStartFailure(s, nodeInfo + " not found; the chat does not start", Refusal::Fault,
                           false);
        return false;
    }
    openShared(s, s.board.files.nodeInfo, nodeInfo, OpenMode::ReadWrite);
    s.board.nodeInfo.NodeInfoAvailable = SharedLength(s.board, s.board.files.nodeInfo) > 0;
    RestoreLeftBoardBytes(s.board, left);
    if (s.board.nodeInfo.NodeInfoAvailable) {
        MarkInChat(s.board);
        SaveBoardBytes(s.board);
    }

    const std::string messages = ResolvePath(R + "MURMURIX.MSG");
    announce(s, messages);
    openShared(s, s.board.files.messages, messages, OpenMode::ReadWriteCreate);
    if (SharedLength(s.board, s.board.files.messages) == 0) InitMessageFile(s.board);
    CheckRingLength(s.board);
    const std::string incoherent = SharedFolderWarning(s.board.files.messages.Path());
    if (!incoherent.empty()) TellSysop(s, "Warning: " + incoherent);
    s.ring.SkipToHead();
    s.platform.watchFile(s.board.files.messages.Path());

    const std::string rooms = ResolvePath(R + "MURMURIX.RMS");
    announce(s, rooms);
    openShared(s, s.board.files.rooms, rooms, OpenMode::ReadWriteCreate);
    if (SharedLength(s.board, s.board.files.rooms) == 0) InitRoomFile(s.board);
    ClearLeftRoomAndTell(s.board, left);

    const std::string sysops = ResolvePath(D + "SYSOPS.LST");
    if (FileExists(sysops)) readSysops(s, sysops);
    return true;
}

// A run that fails after entering must not leave the node listed as active, nor the board's
// node status saying it is in the chat.  Sharing
// violations met while clearing are retried as the trap's own steps retry them.
void clearEntryQuietly(Session& s) {
    const bool wasHandling = s.board.retry.TrapSteps;
    s.board.retry.TrapSteps = true;
    const auto quietly = [](const auto& step) {
        try {
            step();
        } catch (...) {
            // Nothing more can be done here; the trap reports the error that brought us here.
        }
    };
    quietly([&] { ClearNode(s.board, s.board.Node); });
    quietly([&] { RestoreNodeInfo(s.board); });
    s.board.retry.TrapSteps = wasHandling;
}

}  // namespace

void OpenSharedFiles(Session& s) {
    const std::string D = DirPrefix(s.board.Cfg.DataPath);
    const std::string R = DirPrefix(s.board.Cfg.RamPath);
    const std::string X = DirPrefix(s.board.Cfg.MXPath);

    const std::string texts = ResolvePath(D + "MURMURIX.DAT");
    announce(s, texts);
    if (!FileExists(texts)) {
        notFound(s);
        EndStart(s, texts + " not found; the chat does not start", Refusal::Fault, true);
    }
    openShared(s, s.board.files.text, texts, OpenMode::Read);

    const std::string users = ResolvePath(D + "MURMURIX.USR");
    announce(s, users);
    openShared(s, s.board.files.users, users, OpenMode::ReadWriteCreate);
    s.caller.MyUserIndex = FindUser(s.board, s.drop.CallerName, "");
    if (s.caller.MyUserIndex != -1) {
        s.MyUser = ReadUser(s.board, s.caller.MyUserIndex);
        s.caller.NewUser = false;
    } else {
        s.caller.NewUser = true;
    }

    const std::string nodes = ResolvePath(R + "MURMURIX.DTA");
    announce(s, nodes);
    openShared(s, s.board.files.nodes, nodes, OpenMode::ReadWriteCreate);
    if (SharedLength(s.board, s.board.files.nodes) == 0) InitNodeTable(s.board);

    const std::string liveness = ResolvePath(R + "MURMURIX.LIV");
    announce(s, liveness);
    openShared(s, s.board.files.liveness, liveness, OpenMode::ReadWriteCreate);
    s.platform.watchForCloses(s.board.files.liveness.Path());

    bool complete = false;
    LeftBehind left;
    try {
        left = takeNode(s);
        complete = afterEntry(s, D, R, X, left);
    } catch (const ProgramExit&) {
        throw;  // refused: the node belongs to another process
    } catch (...) {
        clearEntryQuietly(s);
        throw;
    }
    if (!complete) ClosingStep(s);
}

}  // namespace mx
