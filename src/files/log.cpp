#include "files/log.h"

#include "files/config.h"
#include "files/shared_files.h"
#include "ground/session.h"
#include "platform/platform.h"
#include "util/strings.h"

namespace mx {

std::string LogPath(const Session& s) {
    return DirPrefix(s.Cfg.DataPath) + "MURMLOG!." + Dec(s.drop.NodeNumber);
}

void OpenLog(Session& s) {
    if (s.Cfg.FileLogging == 0) return;
    s.files.log.Open(LogPath(s), OpenMode::AppendCreate);
    s.files.log.Append(std::string(78, '=') + "\r\n");
    s.files.LogOpen = true;
}

void LogLine(Session& s, std::string_view text) {
    if (s.Cfg.FileLogging == 0 || !s.files.LogOpen) return;
    Clock& clock = s.platform.clock();
    std::string line = clock.DateText() + ", " + clock.TimeText() + " ";
    line.append(text);
    line += "\r\n";
    // The flag stays set while a failure travels to the trap, so the trap neither retries
    // nor logs it; the log is closed, so nothing later tries it again either.
    s.trap.InLogLine = true;
    try {
        s.files.log.AppendWhole(line);
    } catch (...) {
        s.files.LogOpen = false;
        s.files.log.Close();
        throw;
    }
    s.trap.InLogLine = false;
}

}  // namespace mx
