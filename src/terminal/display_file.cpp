#include "terminal/display_file.h"

#include <optional>
#include <string>

#include "files/log.h"
#include "files/sharing_retry.h"
#include "ground/session.h"
#include "platform/dos_files.h"
#include "terminal/output.h"

namespace mx {

// Lines may end in CR LF, a lone LF or a lone CR, the last line may have no line end at all,
// and an end-of-file byte (26) ends the file: boards and editors on both DOS and Linux write
// display files, and all of these read as the same lines.
void DisplayFile(Session& s, std::string_view fullName) {
    const std::string name(fullName);
    if (!FileExists(name)) {
        LogLine(s, name + " not found...");
        return;
    }
    LogLine(s, "Displaying " + name + "...");
    std::optional<LineReader> file;
    Retry(s, [&] { file.emplace(name); });

    // A page holds PageLength - 2 lines, so the prompt comes on the caller's last row;
    // a page length of 2 or less pauses after every line.
    const int pageLines = s.drop.PageLength - 2;
    int lineCount = 0;
    s.output.StopFlag = 0;
    do {
        if (file->AtEnd()) break;
        OutText(s, file->ReadLine(), LineEnd::NewLine);
        if (++lineCount > pageLines) {
            OutText(s, "@PAUSE@", LineEnd::None);
            lineCount = 0;
        }
    } while (s.output.StopFlag != 1);
}

}  // namespace mx
