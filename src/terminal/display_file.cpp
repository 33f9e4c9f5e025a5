#include "terminal/display_file.h"

#include <optional>
#include <string>

#include "files/log.h"
#include "files/sharing_retry.h"
#include "platform/dos_files.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "visit/session.h"

namespace mx {

// Lines may end in CR LF, a lone LF or a lone CR, the last line may have no line end at all,
// and an end-of-file byte (26) ends the file: boards and editors on both DOS and Linux write
// display files, and all of these read as the same lines.
void DisplayFile(Session& s, std::string_view fullName) {
    const std::string name(fullName);
    if (!FileExists(name)) {
        LogLine(s.board, ResolvePath(name) + " not found...");
        return;
    }
    LogLine(s.board, "Displaying " + ResolvePath(name) + "...");
    std::optional<LineReader> file;
    Retry(s.board, [&] { file.emplace(name); });

    // A page holds PageLength - 2 lines, so the prompt comes on the caller's last row;
    // a page length of 2 or less pauses after every line.  Without a page length from the
    // drop file, the caller's rows are the page length, asked for at every file (the caller
    // may have resized the window).  Inside a paged stretch (PagedOutput) the stretch counts
    // the lines, the file's own with those shown before it.
    const int pageLines = PageRows(s) - 2;
    const bool ownPages = !PagingOn(s);
    int lineCount = 0;
    s.output.StopFlag = 0;
    do {
        if (file->AtEnd()) break;
        if (!ownPages && WaitWhenPageFull(s)) break;
        OutText(s, file->ReadLine(), LineEnd::NewLine);
        if (ownPages && ++lineCount > pageLines) {
            OutText(s, "@PAUSE@", LineEnd::None);
            lineCount = 0;
        }
    } while (s.output.StopFlag != 1);
}

}  // namespace mx
