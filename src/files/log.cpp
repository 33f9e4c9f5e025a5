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
    // A failing write is handled at the trap's first level: the flag stays set while the
    // error travels to the trap, so the trap neither retries nor tries to log it.
    s.trap.InLogLine = true;
    s.files.log.Append(line);
    s.trap.InLogLine = false;
}

}  // namespace mx
