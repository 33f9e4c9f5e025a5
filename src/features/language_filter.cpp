/*
 * Tests a line in two passes: marked entries are sought anywhere in the upper-cased line, then its
 * words are compared one by one with the list. A failure while fetching a word gives no answer at
 * all: it hangs up and aborts.
 */
#include "features/language_filter.h"

#include "files/log.h"
#include "ground/errors.h"
#include "terminal/connection.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {
constexpr char kSubstringMark = '`';
}

bool LanguageFilter(Session& s, std::string_view line) {
    if (s.board.Cfg.CussBuffer == 0) return false;
    const auto& entries = s.lists.BadWords;
    const std::string upper = Upper(line);

    // Substring entries go first because they need the whole line; a hit here saves splitting it
    // into words.
    for (const std::string& entry : entries) {
        if (entry.empty() || entry[0] != kSubstringMark) continue;
        if (upper.find(Upper(std::string_view(entry).substr(1))) != std::string::npos) return true;
    }

    for (int n = 1;; ++n) {
        int16_t status = 0;
        std::string word = Upper(GetWord(line, n, status));
        // Status 1 means the words have run out, so this is the way a line without a match leaves
        // the loop.
        if (status == 1) return false;
        if (status != 0) {
            LogLine(s.board, "Error In Language Filter: " + Dec(status));
            NoteWayOut(s, "hung up after an error in the language filter");
            HangUp(s);
            RaiseAbort();
        }
        for (const std::string& entry : entries)
            if (word == entry) return true;
    }
}

}  // namespace mx
