#include "startup/open_shared.h"

#include "files/config.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "files/text_table.h"
#include "ground/session.h"
#include "platform/dos_files.h"
#include "platform/platform.h"
#include "startup/local_print.h"
#include "startup/refuse_start.h"
#include "startup/shutdown.h"
#include "startup/start_failure.h"
#include "terminal/time_limits.h"
#include "util/strings.h"

namespace mx {
namespace {

void announce(Session& s, const std::string& path) {
    const std::string line = "Opening " + path + "...";
    PrintLine(s, line);
    LogLine(s, line);
}

void notFound(Session& s) {
    PrintLine(s, "Error: File Not Found.");
    LogLine(s, "Error: File Not Found.");
}

// Two nodes starting at the same moment meet each other's locks here too, so every open and
// every step goes through the trap's retry.
void openShared(Session& s, SharedFile& f, const std::string& path, OpenMode mode) {
    Retry(s, [&] { f.Open(path, mode); });
}

void enterNode(Session& s) {
    NodeRecord& me = s.MyNode;
    me.Busy = 0;
    me.Active = 1;
    me.Configuring = 0;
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
    WriteNode(s, s.drop.NodeNumber, me);
}

// Node n is taken over under its clearing lock (files/node_liveness.h): the alive lock first,
// which a running process on the same number holds (the start is then refused, and nothing of
// that process's is touched), then the record, which a process that is gone may have left.
// What it left is returned, to be cleared once the ring and the rooms are open.
LeftBehind takeNode(Session& s) {
    const int n = s.drop.NodeNumber;
    ClearingLock clearing(s, n, true);
    if (HoldAlive(s) == AliveLock::InUse) {
        clearing.Release();
        RefuseStart(s,
                    "the node is in use: another running murmurix process holds it; this one "
                    "ends without touching it (give each process a node number of its own)",
                    GetText(s, Text::NodeInUse, Dec(n)));
    }
    LeftBehind left = ReadLeftBehind(s, n);
    if (left.node != 0) {
        LogLine(s, "Node " + Dec(n) +
                       " was left in the chat by a run that ended without "
                       "clearing it (" +
                       Trim(left.record.Handle) + "); it is cleared and taken.");
    }
    NoteVisitState(s, VisitState::Entered);
    enterNode(s);
    clearing.Release();
    return left;
}

void readSysops(Session& s, const std::string& path) {
    announce(s, path);
    s.caller.SysopFlag = false;
    const std::string caller = TrimUpper(s.drop.CallerName);
    LineReader reader = Retry(s, [&] { return LineReader(path); });
    while (!reader.AtEnd()) {
        // A blank line is no entry: it would make a caller without a name a sysop.
        const std::string entry = TrimUpper(reader.ReadLine());
        if (!entry.empty() && entry == caller) {
            LogLine(s, "SysOp Status Granted.");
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
        ClearNode(s, s.drop.NodeNumber);
        ReportStartFailure(s, nodeInfo + " not found; the chat does not start", Refusal::Fault,
                           false);
        return false;
    }
    openShared(s, s.files.nodeInfo, nodeInfo, OpenMode::ReadWrite);
    s.nodeInfo.NodeInfoAvailable = SharedLength(s, s.files.nodeInfo) > 0;
    RestoreLeftBoardBytes(s, left);
    if (s.nodeInfo.NodeInfoAvailable) {
        MarkInChat(s);
        SaveBoardBytes(s);
    }

    const std::string messages = ResolvePath(R + "MURMURIX.MSG");
    announce(s, messages);
    openShared(s, s.files.messages, messages, OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.messages) == 0) InitMessageFile(s);
    s.CurrMsg = ReadMsgHead(s);
    s.platform.watchFile(s.files.messages.Path());

    const std::string rooms = ResolvePath(R + "MURMURIX.RMS");
    announce(s, rooms);
    openShared(s, s.files.rooms, rooms, OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.rooms) == 0) InitRoomFile(s);
    ClearLeftRoomAndTell(s, left);

    const std::string sysops = ResolvePath(D + "SYSOPS.LST");
    if (FileExists(sysops)) readSysops(s, sysops);
    return true;
}

// A run that fails after entering must not leave the node listed as active.  Sharing
// violations met while clearing are retried as the trap's own steps retry them.
void clearEntryQuietly(Session& s) {
    const bool wasHandling = s.trap.Handling;
    s.trap.Handling = true;
    try {
        ClearNode(s, s.drop.NodeNumber);
    } catch (...) {
        // Nothing more can be done here; the trap reports the error that brought us here.
    }
    s.trap.Handling = wasHandling;
}

}  // namespace

void OpenSharedFiles(Session& s) {
    const std::string D = DirPrefix(s.Cfg.DataPath);
    const std::string R = DirPrefix(s.Cfg.RamPath);
    const std::string X = DirPrefix(s.Cfg.MXPath);

    const std::string texts = ResolvePath(D + "MURMURIX.DAT");
    announce(s, texts);
    if (!FileExists(texts)) {
        notFound(s);
        EndStart(s, texts + " not found; the chat does not start", Refusal::Fault, true);
    }
    openShared(s, s.files.text, texts, OpenMode::Read);

    const std::string users = ResolvePath(D + "MURMURIX.USR");
    announce(s, users);
    openShared(s, s.files.users, users, OpenMode::ReadWriteCreate);
    s.caller.MyUserIndex = FindUser(s, s.drop.CallerName, "");
    if (s.caller.MyUserIndex != -1) {
        ReadUser(s, s.caller.MyUserIndex, s.MyUser);
        s.caller.NewUser = false;
    } else {
        s.caller.NewUser = true;
    }

    const std::string nodes = ResolvePath(R + "MURMURIX.DTA");
    announce(s, nodes);
    openShared(s, s.files.nodes, nodes, OpenMode::ReadWriteCreate);
    if (SharedLength(s, s.files.nodes) == 0) InitNodeTable(s);

    const std::string liveness = ResolvePath(R + "MURMURIX.LIV");
    announce(s, liveness);
    openShared(s, s.files.liveness, liveness, OpenMode::ReadWriteCreate);
    s.platform.watchForCloses(s.files.liveness.Path());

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
