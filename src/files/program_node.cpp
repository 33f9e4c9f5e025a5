/*
 * Gives a program without a caller its way into and out of the node table. LoadProgramConfig comes
 * first, since the file paths and the node limit come from b.Cfg; OpenProgramFiles must then run
 * before a node is taken. b.Node carries the held number between TakeProgramNode and
 * LeaveProgramNode, and 0 means none is held.
 */
#include "files/program_node.h"

#include <algorithm>

#include "files/board.h"
#include "files/config.h"
#include "files/message_ring.h"
#include "files/node_entry.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_access.h"
#include "ground/errors.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {
namespace {

void openShared(Board& b, SharedFile& f, const std::string& path, OpenMode mode) {
    Retry(b, [&] { f.Open(path, mode); });
}

}  // namespace

std::string LoadProgramConfig(Board& b) {
    std::string dir = b.platform.getEnv("MXHOME");
    if (dir.empty()) dir = b.platform.getEnv("HOMEPATH");
    if (dir.empty())
        throw RunError(kErrFileNotFound,
                       "MXHOME is not set: it names the installation's folder, as for a node");
    // The folder is not empty here, so back() is valid. "C:\MX" gets a "\"; "C:\MX/SUB" and plain
    // "MX" get a "/".
    if (dir.back() != '/' && dir.back() != '\\')
        dir +=
            dir.find('\\') != std::string::npos && dir.find('/') == std::string::npos ? '\\' : '/';
    b.Cfg = LoadConfig(dir + "MURMURIX.CFG");
    return dir;
}

void OpenProgramFiles(Board& b) {
    const std::string D = DirPrefix(b.Cfg.DataPath), R = DirPrefix(b.Cfg.RamPath);
    // Checked before any open, so a missing text file stops the program before the modes below
    // create files in the RAM directory.
    if (!FileExists(D + "MURMURIX.DAT"))
        throw RunError(kErrFileNotFound,
                       ResolvePath(D + "MURMURIX.DAT") + " (the texts) is missing");
    openShared(b, b.files.text, D + "MURMURIX.DAT", OpenMode::Read);
    openShared(b, b.files.nodes, R + "MURMURIX.DTA", OpenMode::ReadWriteCreate);
    // This unlocked look only spares the usual start a lock; InitNodeTable tests the length again
    // under its lock.
    if (SharedLength(b, b.files.nodes) == 0) InitNodeTable(b);
    openShared(b, b.files.messages, R + "MURMURIX.MSG", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.messages) == 0) InitMessageFile(b);
    CheckRingLength(b);
    openShared(b, b.files.liveness, R + "MURMURIX.LIV", OpenMode::ReadWriteCreate);
    openShared(b, b.files.rooms, R + "MURMURIX.RMS", OpenMode::ReadWriteCreate);
    if (SharedLength(b, b.files.rooms) == 0) InitRoomFile(b);
}

int DefaultProgramNode(const Board& b) { return std::min<int>(b.Cfg.MaxNodes, kMaxNodeNumber); }

std::string TakeProgramNode(Board& b, int node, const NodeRecord& me, VisitState state,
                            std::string_view nameless) {
    if (!ValidNode(b, node))
        return "node " + Dec(node) + " is not a node of this installation (1 to " +
               Dec(b.Cfg.MaxNodes) + ")";
    // Set before the attempt because TakeNode is given no number; each refusal below must put it
    // back to 0, or LeaveProgramNode would clear another holder's record.
    b.Node = static_cast<int16_t>(node);
    const NodeTaking taking = TakeNode(b, me, state);
    // Refused locks also leave Taken false, so this case goes first; otherwise it would be
    // reported as a node in use.
    if (!taking.Taken && taking.Alive == AliveLock::Unavailable) {
        b.Node = 0;
        return "the RAM directory's file system refuses byte-range locks while line 13 (file "
               "locking) is ON; set it OFF to run without locks, or use a file system with "
               "locks";
    }
    if (!taking.Taken) {
        b.Node = 0;
        const std::string holder = Trim(taking.Found.Handle);
        return "node " + Dec(node) + " is in use (" +
               (holder.empty() ? std::string(nameless) : holder) + "); name a free one with --node";
    }
    // Reached only once the node is held, so a refused attempt leaves the holder's room alone.
    ClearLeftRoomAndTell(b, taking.Left);
    return {};
}

void LeaveProgramNode(Board& b) {
    if (b.Node <= 0) return;
    ClearNode(b, b.Node);
    NoteVisitState(b, VisitState::None);
    // Reset last, since the two calls above still need the number; a second call then returns at
    // once.
    b.Node = 0;
}

}  // namespace mx
