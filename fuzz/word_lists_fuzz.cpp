// The bad-word list (MURMURIX.BAD) as start-up loads it, one trimmed upper-case entry per
// non-blank line, against a chat line and a proposed handle.
#include <cstddef>
#include <cstdint>

#include "features/config_menu.h"
#include "features/handle_rules.h"
#include "features/language_filter.h"
#include "fuzz_support.h"
#include "ground/errors.h"
#include "util/strings.h"
#include "visit/session.h"

using namespace mx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzNode& f = fuzz::FreshNode();
    Session& s = f.s();
    s.board.Cfg.CussBuffer = 1;

    fuzz::Input in(data, size);
    const std::string line(in.line());
    const std::string handle(in.line().substr(0, 16));
    std::vector<std::string> words;
    for (const std::string& raw : fuzz::SplitLines(in.rest()))
        if (std::string entry = TrimUpper(raw); !entry.empty()) words.push_back(entry);

    s.lists.BadWords = words;
    try {
        LanguageFilter(s, line);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrAbort);
        return 0;
    }
    const bool accepted = ValidateHandle(s, handle);
    // A handle never holds a listed word.
    if (accepted)
        for (const std::string& w : words)
            MX_FUZZ_CHECK(Upper(handle).find(w) == std::string::npos);

    // Every entry is found in a line made of it: a word entry as a word, a substring entry
    // inside another word.
    for (const std::string& w : words) {
        s.lists.BadWords = {w};
        if (w[0] == '`')
            MX_FUZZ_CHECK(LanguageFilter(s, "so x" + w.substr(1) + "x it is"));
        else if (w.find(' ') == std::string::npos)
            MX_FUZZ_CHECK(LanguageFilter(s, "so " + w + " it is"));
    }
    s.lists.BadWords = words;
    s.board.Cfg.CussBuffer = 0;
    MX_FUZZ_CHECK(!LanguageFilter(s, line));
    MX_FUZZ_CHECK(!LanguageFilter(s, "so x" + line + "x it is"));
    return 0;
}
