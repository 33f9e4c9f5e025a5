// OutText of any text (a display file, a text table entry, another caller's line), with
// colours (GraphicsMode 1) and without (0), the caller answering every More prompt from
// the input's first bytes.
#include <cstddef>
#include <cstdint>

#include "fuzz_support.h"
#include "ground/errors.h"
#include "terminal/output.h"
#include "visit/session.h"

using namespace mx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzNode& f = fuzz::FreshNode();
    Session& s = f.s();

    fuzz::Input in(data, size);
    const uint8_t choice = in.byte();
    s.drop.GraphicsMode = choice & 1;
    s.board.Cfg.StatusLine = (choice >> 1) & 1;
    const LineEnd end = static_cast<LineEnd>(((choice >> 2) & 3) % 3);
    const std::string answers(in.take(in.byte() % 16));
    const std::string_view text = in.rest();

    f.port().Feed(answers);
    try {
        OutText(s, text, end);
    } catch (const RunError& e) {
        // Unanswered More prompt: the caller is hung up on.
        MX_FUZZ_CHECK(e.code == kErrAbort);
        return 0;
    }
    const std::string& sent = f.port().Sent();
    if (s.drop.GraphicsMode == 0)
        MX_FUZZ_CHECK(sent.find('\x1b') == std::string::npos ||
                      text.find('\x1b') != std::string_view::npos);
    // Every character but a code's is sent: no plain text is lost.
    if (text.find('@') == std::string_view::npos)
        MX_FUZZ_CHECK(sent.compare(0, text.size(), text) == 0);
    MX_FUZZ_CHECK(f.node.platform.model.Row() >= 1 && f.node.platform.model.Col() >= 1);
    return 0;
}
