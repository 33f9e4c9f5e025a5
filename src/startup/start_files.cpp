#include "startup/start_files.h"

#include <string>

#include "files/config.h"
#include "files/drop_file.h"
#include "files/log.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "ground/session.h"
#include "startup/local_print.h"
#include "startup/shutdown.h"
#include "terminal/time_limits.h"

namespace mx {
namespace {

// The board's values of USERINFO.DAT are kept when the drop values are replaced.
void takeDropValues(Session& s, DropValues parsed) {
    parsed.UserInfoLines = s.drop.UserInfoLines;
    parsed.UserInfoValid = s.drop.UserInfoValid;
    s.drop = std::move(parsed);
}

[[noreturn]] void notFound(Session& s) {
    PrintLine(s, "Error: File Not Found.");
    WaitOneSecond(s);
    EndProgram(s);
}

}  // namespace

void ReadDropFile(Session& s) {
    PrintLine(s, "Opening DOOR.SYS...");
    if (s.files.search.FindFile("DOOR.SYS") != "DOOR.SYS") notFound(s);
    takeDropValues(s, LoadDropFile("DOOR.SYS"));
}

void MakeTestDropFile(Session& s) {
    PrintLine(s, "Opening DUMMY DOOR.SYS...");
    takeDropValues(s, TestDropValues());
}

void ReadUserInfo(Session& s) {
    if (s.files.search.FindFile("USERINFO.DAT") != "USERINFO.DAT") return;
    PrintLine(s, "Opening USERINFO.DAT...");
    const UserInfoFile file = LoadUserInfo("USERINFO.DAT");
    s.drop.UserInfoLines = file.lines;
    s.drop.UserInfoValid = file.complete ? 1 : 0;
}

void ReadConfig(Session& s) {
    const std::string path = s.env.HomeDir + "MURMURIX.CFG";
    PrintLine(s, "Opening " + path + "...");
    if (s.files.search.FindFile(path) != "MURMURIX.CFG") notFound(s);
    s.Cfg = LoadConfig(path);
}

void StartLog(Session& s) {
    if (s.Cfg.FileLogging == 0) return;
    PrintLine(s, "Opening " + LogPath(s) + "...");
    OpenLog(s);
}

}  // namespace mx
