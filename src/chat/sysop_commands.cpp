// Every sysop command starts with its empty lines (two for the displays), then acts, and
// says what it did or why it did nothing: a node command names the node ("4 (Bob)"), an
// empty node or a number that names no node is told as such, DEBUG says what the sysop sees
// now, RECORD where the recording goes.
//
// Node numbers typed by the sysop are checked before anything reaches a shared file: HIDE and
// CLEAR act only on a whole number naming a node of the installation (2.5, "two" or 0 do
// nothing, so no record outside the node table or NODEINFO.DAT is ever written); HAIL, DROP
// and ZAP pass on the rounded number only when it names a node of the installation.  A node
// is empty when its record is free and no process holds it alive: nothing is sent to it,
// since nobody would act on it.  A node whose record was cleared while its process still runs
// (HIDE) is not empty: HAIL, ZAP and DROP still reach it.
#include "chat/sysop_commands.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "chat/sysop_diagnostics.h"
#include "files/control_message.h"
#include "files/log.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_liveness.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "files/text_table.h"
#include "ground/errors.h"
#include "platform/dos_files.h"
#include "platform/path_info.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/listening.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

constexpr const char* kRecordingFile = "MURMURIX.REC";

void emptyLines(Session& s, int count) {
    for (int i = 0; i < count; ++i) WriteLine(s);
}

int16_t currentRoom(const Session& s) { return s.MyNode.Room; }

/// The node number a sysop typed, rounded to the nearest integer; 0 when that is no node of
/// the installation (nothing typed, a word, a number out of range).
int roundedNode(const Session& s, const std::string& arg) {
    double value = std::nearbyint(LeadingNumber(arg));
    if (!std::isfinite(value) || value < 1 || value > s.board.Cfg.MaxNodes) return 0;
    int n = static_cast<int>(value);
    return ValidNode(s.board, n) ? n : 0;
}

/// The node a sysop named with a whole number of this installation; 0 for anything else
/// (a fraction, a word, nothing, a number out of range).
int wholeNode(const Session& s, const std::string& arg) {
    double value = LeadingNumber(arg);
    if (!std::isfinite(value) || value != std::floor(value)) return 0;
    if (value < 1 || value > s.board.Cfg.MaxNodes) return 0;
    int n = static_cast<int>(value);
    return ValidNode(s.board, n) ? n : 0;
}

void noSuchNode(Session& s) {
    WriteText(s, Text::SysopNoSuchNode, Dec(std::min<int>(s.board.Cfg.MaxNodes, kMaxNodeNumber)));
}

/// Node n as the answers name it: "4 (Bob)" while a caller is in the chat there, "4"
/// otherwise.
std::string nodeName(int n, const NodeRecord& r) {
    const std::string handle = Trim(r.Handle);
    return r.InChat() && !handle.empty() ? Dec(n) + " (" + handle + ")" : Dec(n);
}

/// A node with nobody on it: its record free and no process holding it alive.  Told to the
/// sysop, who gets true.
bool emptyNode(Session& s, int n, const NodeRecord& r) {
    if (r.InChat() || NodeAlive(s.board, n)) return false;
    WriteText(s, Text::SysopNodeEmpty, Dec(n));
    return true;
}

/// The recording's file as the sysop finds it: the real path, from the root.
std::string recordingPath(Session& s) {
    const std::string path = s.output.record.Path();
    if (!path.empty() && path[0] == '/') return path;
    const std::string here = CurrentDirectory();
    return here.empty() ? path : here + "/" + path;
}

void recordCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    if (s.output.Recording) {
        const std::string path = recordingPath(s);
        OutText(s, "Stopping...", LineEnd::NewLine);
        s.output.record.Close();
        s.output.Recording = false;
        WriteText(s, Text::SysopRecordingKept, path);
        return;
    }
    try {
        Retry(s.board, [&] { s.output.record.Open(kRecordingFile, OpenMode::AppendCreate); });
    } catch (const ObnoxiousSharing&) {
        throw;
    } catch (const RunError& e) {
        // The sysop's chat goes on without a recording; the reason is the file's own.
        LogLine(s.board, std::string("RECORD: ") + e.what());
        WriteText(s, Text::SysopRecordFailed, e.what());
        return;
    }
    s.output.Recording = true;
    OutText(s, "Starting...", LineEnd::NewLine);
    WriteText(s, Text::SysopRecordingTo, recordingPath(s));
}

void hailCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    const int n = roundedNode(s, arg);
    if (n == 0) return noSuchNode(s);
    const NodeRecord r = ReadNode(s.board, n);
    if (emptyNode(s, n, r)) return;
    // The answer comes back as "AWAKE" and is written by the message handling.
    SendControl(s, Control::Hail, {}, static_cast<int16_t>(n), 0);
    WriteText(s, Text::SysopHailed, nodeName(n, r));
}

void broadcastCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    SendControl(s, Control::Broadcast, arg, 0, currentRoom(s));
}

void debugCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    PassOverUnheard(s);  // what it was not woken for is not shown as debugging traffic
    s.caller.DebugMode = !s.caller.DebugMode;
    OutText(s, s.caller.DebugMode ? "@0F@ON" : "@0F@OFF", LineEnd::NewLine);
    WriteText(s, s.caller.DebugMode ? Text::SysopDebugOn : Text::SysopDebugOff);
}

void sneakOutCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    OutText(s, "@0F@SNEAKING OUT...", LineEnd::NewLine);
    s.chat.exit = ChatExit::SneakOut;
}

void hideCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    const int n = wholeNode(s, arg);
    if (n == 0) return noSuchNode(s);
    const NodeRecord r = ReadNode(s.board, n);
    if (emptyNode(s, n, r)) return;
    SignalBoardNode(s.board, n);
    ClearNode(s.board, n);
    WriteText(s,
              s.board.nodeInfo.NodeInfoAvailable ? Text::SysopHidden : Text::SysopHiddenFromLists,
              nodeName(n, r));
}

void clearCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    const int n = wholeNode(s, arg);
    if (n == 0) return noSuchNode(s);
    // As it is: a busy byte left by a writer that is gone is what CLEAR is for.
    const NodeRecord r = ReadNodeAsIs(s.board, n);
    if (r.Vacant()) {
        WriteText(s, Text::SysopNodeEmpty, Dec(n));
        return;
    }
    ClearNode(s.board, n);
    WriteText(s, Text::SysopCleared, nodeName(n, r));
}

void evacCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    // This node reads its own EVAC too and leaves with everybody else.
    SendControl(s, Control::Evac, {}, 0, currentRoom(s));
}

// DROP and ZAP: the node that reads the message acts on it.
void removeCmd(Session& s, const std::string& arg, Control type, Text done) {
    emptyLines(s, 1);
    const int n = roundedNode(s, arg);
    if (n == 0) return noSuchNode(s);
    const NodeRecord r = ReadNode(s.board, n);
    if (emptyNode(s, n, r)) return;
    // Said before it is sent: the sysop's own node may be the one that leaves.
    WriteText(s, done, nodeName(n, r));
    SendControl(s, type, {}, static_cast<int16_t>(n), currentRoom(s));
}

void dropCmd(Session& s, const std::string&, const std::string& arg) {
    removeCmd(s, arg, Control::DropUser, Text::SysopDropped);
}

void zapCmd(Session& s, const std::string&, const std::string& arg) {
    removeCmd(s, arg, Control::RemoveUser, Text::SysopZapped);
}

void desqViewCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    ShowDesqView(s);
}

void showCfgCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 2);
    ShowConfig(s);
}

void memCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 2);
    ShowMemory(s);
}

}  // namespace

const std::vector<CommandRow>& SysopCommands() {
    static const std::vector<CommandRow> table = {
        {{"RECORD"}, recordCmd}, {{"HAIL"}, hailCmd},         {{"BROADCAST"}, broadcastCmd},
        {{"DEBUG"}, debugCmd},   {{"SNEAKOUT"}, sneakOutCmd}, {{"HIDE"}, hideCmd},
        {{"CLEAR"}, clearCmd},   {{"EVAC"}, evacCmd},         {{"DROP"}, dropCmd},
        {{"ZAP"}, zapCmd},       {{"DESQVIEW"}, desqViewCmd}, {{"SHOWCFG"}, showCfgCmd},
        {{"MEM"}, memCmd},
    };
    return table;
}

}  // namespace mx
