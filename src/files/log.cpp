#include "files/log.h"

#include "files/board.h"
#include "files/config.h"
#include "util/strings.h"

namespace mx {

std::string LogPath(const Board& b) {
    return DirPrefix(b.Cfg.DataPath) + "MURMLOG!." + Dec(b.Node);
}

void OpenLog(Board& b) {
    if (b.Cfg.FileLogging == 0) return;
    b.files.log.Open(LogPath(b), OpenMode::AppendCreate);
    b.files.log.Append(std::string(78, '=') + "\r\n");
    b.files.LogOpen = true;
}

void LogLine(Board& b, std::string_view text) {
    if (b.Cfg.FileLogging == 0 || !b.files.LogOpen) return;
    Clock& clock = b.clock();
    std::string line = clock.DateText() + ", " + clock.TimeText() + " ";
    // Names from drop files and records are in many lines: a control character among them
    // (ESC, BEL, a line end) would act on the terminal the sysop reads the log in, or forge a
    // line of its own.
    for (char c : text) {
        const auto code = static_cast<unsigned char>(c);
        line += code < 32 || code == 127 ? '?' : c;
    }
    line += "\r\n";
    // The flag stays set while a failure travels to the trap, so the trap neither retries
    // nor logs it; the log is closed, so nothing later tries it again either.
    b.retry.InLogLine = true;
    try {
        b.files.log.AppendWhole(line);
    } catch (...) {
        b.files.LogOpen = false;
        b.files.log.Close();
        throw;
    }
    b.retry.InLogLine = false;
}

}  // namespace mx
