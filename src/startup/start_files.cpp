#include "startup/start_files.h"

#include <string>

#include "files/config.h"
#include "files/drop_file.h"
#include "files/log.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "platform/dos_files.h"
#include "platform/path_info.h"
#include "platform/platform.h"
#include "startup/local_print.h"
#include "startup/shutdown.h"
#include "startup/start_failure.h"
#include "terminal/time_limits.h"
#include "visit/session.h"

namespace mx {
namespace {

// The board's values of USERINFO.DAT are kept when the drop values are replaced.
void takeDropValues(Session& s, DropValues parsed) {
    parsed.UserInfoLines = s.drop.UserInfoLines;
    parsed.UserInfoValid = s.drop.UserInfoValid;
    s.drop = std::move(parsed);
    // The node this run takes: the drop file's, unless the command line names another.
    s.drop.NodeNumber = s.options.Node > 0 ? s.options.Node : s.drop.NodeNumber;
    s.board.Node = s.drop.NodeNumber;
}

// The log of a start refused before the configuration was read, where the node is known:
// quietly, as far as it goes (no configuration, logging off: nothing).
void openLogAfterAll(Session& s, int node) {
    if (node <= 0 || s.board.files.LogOpen) return;
    try {
        const std::string path = s.env.HomeDir + "MURMURIX.CFG";
        if (!FileExists(path)) return;
        s.board.Cfg = LoadConfig(path);
        s.board.Node = static_cast<int16_t>(node);
        if (s.board.Cfg.FileLogging != 0) OpenLog(s.board);
    } catch (const std::exception&) {
    }
}

[[noreturn]] void notFound(Session& s, const std::string& what) {
    PrintLine(s, "Error: File Not Found.");
    EndStart(s, what, Refusal::Fault, true);
}

// A directory as a prefix for its files: "" for the current one, else closed with "/".
std::string directoryPrefix(const std::string& dir) {
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir;
    return dir + "/";
}

// The directory part of a file's path, as a prefix ("" for a bare name).
std::string directoryOf(const std::string& path) {
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// DOOR32.SYS or DOOR.SYS in a directory; empty when it holds neither.
std::string dropFileIn(const std::string& prefix) {
    const std::string door32 = prefix + "DOOR32.SYS", door = prefix + "DOOR.SYS";
    const bool has32 = FileExists(door32), has = FileExists(door);
    if (has32 && has) return ModifiedTime(door) > ModifiedTime(door32) ? door : door32;
    if (has32) return door32;
    if (has) return door;
    return {};
}

// Where the drop file's directory is, for USERINFO.DAT: "" is the current directory.
std::string dropDirectory(const Session& s) {
    const std::string& given = s.options.DropFile;
    if (given.empty()) return {};
    return IsDirectory(given) ? directoryPrefix(given) : directoryOf(given);
}

}  // namespace

void ReadDropFile(Session& s) {
    const std::string& given = s.options.DropFile;
    const bool inDirectory = given.empty() || IsDirectory(given);
    const std::string prefix = given.empty() ? std::string() : directoryPrefix(given);
    const std::string path = inDirectory ? dropFileIn(prefix) : given;
    if (path.empty() || !FileExists(path)) {
        // The classic line names DOOR.SYS; the sysop's line says where it was looked for.
        PrintLine(s, "Opening " + ResolvePath(inDirectory ? prefix + "DOOR.SYS" : given) + "...");
        std::string where = prefix.empty() ? CurrentDirectory() : prefix;
        if (where.size() > 1 && (where.back() == '/' || where.back() == '\\')) where.pop_back();
        notFound(s, inDirectory ? "no DOOR.SYS or DOOR32.SYS in " + ResolvePath(where) +
                                      "; the chat does not start"
                                : ResolvePath(given) + " not found; the chat does not start");
    }
    PrintLine(s, "Opening " + ResolvePath(path) + "...");
    try {
        takeDropValues(s, LoadDropFile(path));
    } catch (const RunError&) {
        // A drop file that is wrong further down may still name the caller's socket (the
        // refusal goes there rather than to standard output) and the node (the reason goes
        // to that node's log too).
        const DropFileGlimpse seen = GlimpseDropFile(path);
        if (seen.socket >= 0) {
            s.drop.CommType = 2;
            s.drop.SocketHandle = seen.socket;
            s.drop.ComPort = 1;
        }
        openLogAfterAll(s, s.options.Node > 0 ? s.options.Node : seen.node);
        throw;
    }
    s.connection.DropFileRead = true;
}

void MakeTestDropFile(Session& s) {
    PrintLine(s, "Opening DUMMY DOOR.SYS...");
    takeDropValues(s, TestDropValues());
    s.connection.DropFileRead = true;
}

void ReadUserInfo(Session& s) {
    const std::string path = dropDirectory(s) + "USERINFO.DAT";
    if (!FileExists(path)) return;
    PrintLine(s, "Opening " + ResolvePath(path) + "...");
    const UserInfoFile file = LoadUserInfo(path);
    s.drop.UserInfoLines = file.lines;
    s.drop.UserInfoValid = file.complete ? 1 : 0;
}

void ReadConfig(Session& s) {
    const std::string path = s.env.HomeDir + "MURMURIX.CFG";
    PrintLine(s, "Opening " + ResolvePath(path) + "...");
    if (!FileExists(path)) {
        const std::string home = s.platform.getEnv("MXHOME");
        notFound(s, ResolvePath(path) + " not found (MXHOME" +
                        (home.empty() ? " is not set" : "=" + home) + "); the chat does not start");
    }
    s.board.Cfg = LoadConfig(path);
}

void StartLog(Session& s) {
    if (s.board.Cfg.FileLogging == 0) return;
    PrintLine(s, "Opening " + ResolvePath(LogPath(s.board)) + "...");
    OpenLog(s.board);
}

}  // namespace mx
