// The action list (MURMURIX.LST) as a sysop could write it, the caller's own handle and
// gender, and a typed action line: looked up, composed for every view, carried out and
// listed by a node on an installation with three other callers.
#include <cstddef>
#include <cstdint>

#include "features/actions.h"
#include "fuzz_support.h"
#include "ground/errors.h"
#include "util/strings.h"
#include "visit/session.h"

using namespace mx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzNode& f = fuzz::FreshNode();
    Session& s = f.s();

    fuzz::Input in(data, size);
    static const char kGenders[] = {'M', 'F', ' ', 'm'};
    const uint8_t choice = in.byte();
    s.MyUser.Gender = kGenders[choice & 3];
    s.MyNode.Room = (choice & 4) ? 2 : 0;
    s.MyUser.Handle = PadTo(in.line().substr(0, 16), 16);
    const std::string typed(in.line());
    s.lists.Actions = fuzz::SplitLines(in.rest());
    const int lines = static_cast<int>(s.lists.Actions.size());

    for (const std::string& line : s.lists.Actions) {
        const ActionListLine parsed = ParseActionListLine(line);
        MX_FUZZ_CHECK(parsed.name.size() <= 9);
        MX_FUZZ_CHECK(parsed.form >= -9 && parsed.form <= 99);
    }

    const int first = FindAction(s, typed);
    MX_FUZZ_CHECK(first == -1 || (first >= 1 && first <= lines));
    if (first > 0)
        MX_FUZZ_CHECK(TrimUpper(s.lists.Actions[first - 1].substr(0, 9)) ==
                      TrimUpper(GetWord(typed, 1)));
    const std::string arguments = ActionArguments(typed);
    const int picked = lines == 0 ? 0 : (choice >> 3) % (lines + 2) - 1;
    for (int line : {first, picked}) {
        for (int view : {ActorView, TargetView, OthersView}) {
            const ComposedAction composed = ComposeAction(s, line, arguments, view);
            if (line < 1 || line > lines) MX_FUZZ_CHECK(composed.NoForm);
        }
    }

    // The whole line as the chat carries it out, and the listing with a caller who answers
    // every More prompt.
    try {
        ActionLine(s, typed);
        f.port().sent.clear();
        f.port().Feed(std::string(lines / 8 + 4, 'C'));
        ListActions(s);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrAbort);
    }
    return 0;
}
