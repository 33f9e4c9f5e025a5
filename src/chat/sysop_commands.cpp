// Every sysop command starts with its empty lines (two for the displays), then acts.
//
// Node numbers typed by the sysop are checked before anything reaches a shared file: HIDE and
// CLEAR act only on a whole number naming a node of the installation (2.5, "two" or 0 do
// nothing, so no record outside the node table or NODEINFO.DAT is ever written); HAIL passes
// on the rounded number only when it names a node of the installation; DROP and ZAP only
// send a message, so they take any number that fits the message's target field, and nobody
// acts on one that names no running node.
#include "chat/sysop_commands.h"

#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "chat/sysop_diagnostics.h"
#include "features/link_view.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "platform/dos_files.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx {

namespace {

constexpr const char* kRecordingFile = "MURMURIX.REC";

void emptyLines(Session& s, int count) {
    for (int i = 0; i < count; ++i) WriteLine(s);
}

int16_t currentRoom(const Session& s) { return s.MyNode.Room; }

/// The node number a sysop typed, rounded to the nearest integer; nullopt when it does not
/// fit a 16-bit node number at all.
std::optional<int16_t> roundedNode(const std::string& arg) {
    double value = std::nearbyint(LeadingNumber(arg));
    if (!std::isfinite(value) || value < std::numeric_limits<int16_t>::min() ||
        value > std::numeric_limits<int16_t>::max())
        return std::nullopt;
    return static_cast<int16_t>(value);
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

void recordCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    if (s.output.Recording) {
        OutText(s, "Stopping...", LineEnd::NewLine);
        s.output.record.Close();
        s.output.Recording = false;
        return;
    }
    Retry(s.board, [&] { s.output.record.Open(kRecordingFile, OpenMode::AppendCreate); });
    s.output.Recording = true;
    OutText(s, "Starting...", LineEnd::NewLine);
}

void hailCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    double value = LeadingNumber(arg);
    if (!(value > 0 && value <= s.board.Cfg.MaxNodes)) return;
    std::optional<int16_t> n = roundedNode(arg);
    if (!n || !ValidNode(s.board, *n)) return;
    // The answer comes back as "AWAKE" and is written by the message handling.
    SendControl(s, Control::Hail, {}, *n, 0);
}

void broadcastCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    SendControl(s, Control::Broadcast, arg, 0, currentRoom(s));
}

void debugCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    s.caller.DebugMode = !s.caller.DebugMode;
    OutText(s, s.caller.DebugMode ? "@0F@ON" : "@0F@OFF", LineEnd::NewLine);
}

void sneakOutCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    OutText(s, "@0F@SNEAKING OUT...", LineEnd::NewLine);
    s.chat.exit = ChatExit::SneakOut;
}

void hideCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    int n = wholeNode(s, arg);
    if (n == 0) return;
    SignalBoardNode(s.board, n);
    ClearNode(s.board, n);
}

void clearCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    if (int n = wholeNode(s, arg)) ClearNode(s.board, n);
}

void evacCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 1);
    // This node reads its own EVAC too and leaves with everybody else.
    SendControl(s, Control::Evac, {}, 0, currentRoom(s));
}

void dropCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    if (std::optional<int16_t> n = roundedNode(arg))
        SendControl(s, Control::DropUser, {}, *n, currentRoom(s));
}

void zapCmd(Session& s, const std::string&, const std::string& arg) {
    emptyLines(s, 1);
    if (std::optional<int16_t> n = roundedNode(arg))
        SendControl(s, Control::RemoveUser, {}, *n, currentRoom(s));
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

void linkCmd(Session& s, const std::string&, const std::string&) {
    emptyLines(s, 2);
    ShowLinks(s);
}

}  // namespace

const std::vector<CommandRow>& SysopCommands() {
    static const std::vector<CommandRow> table = {
        {{"RECORD"}, recordCmd}, {{"HAIL"}, hailCmd},         {{"BROADCAST"}, broadcastCmd},
        {{"DEBUG"}, debugCmd},   {{"SNEAKOUT"}, sneakOutCmd}, {{"HIDE"}, hideCmd},
        {{"CLEAR"}, clearCmd},   {{"EVAC"}, evacCmd},         {{"DROP"}, dropCmd},
        {{"ZAP"}, zapCmd},       {{"DESQVIEW"}, desqViewCmd}, {{"SHOWCFG"}, showCfgCmd},
        {{"MEM"}, memCmd},       {{"LINK"}, linkCmd},
    };
    return table;
}

}  // namespace mx
