/*
 * Tells a terminal's character set by how far its cursor moves over two bytes, then leaves the
 * port set to the result, so a caller needs this one call before it sends text.
 */
#include "platform/charset_probe.h"

#include <poll.h>

#include "platform/stream_port.h"

namespace mx {

CharsetAnswer AskCharset(StreamPort& port, std::chrono::milliseconds limit, Charset fallback) {
    using Clock = std::chrono::steady_clock;
    port.SetCharset(Charset::Cp437);  // the probe's bytes go out as they are
    // A report that came in earlier is taken and dropped, as the loop below would read it as the
    // answer to this probe.
    port.TakeCursorReport();
    port.SendText("\r\xc3\xa9\x1b[6n");
    port.Flush();
    const auto deadline = Clock::now() + limit;
    std::optional<CursorReport> report;
    while (!report && !port.CarrierLost()) {
        // Rounded up, so that a last 0.4 ms counts as 1; rounded down it would be 0 and end the
        // wait before the deadline.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0 || port.PollFd() < 0) break;
        pollfd p{port.PollFd(), POLLIN, 0};
        if (::poll(&p, 1, static_cast<int>(left.count())) > 0) port.Pull(true);
        report = port.TakeCursorReport();
    }
    port.SendText("\r\x1b[K");
    port.Flush();

    CharsetAnswer answer{fallback, {}};
    const std::string fallbackName = fallback == Charset::Utf8 ? "utf8" : "cp437";
    if (!report) {
        answer.how = "no answer from the terminal within " + std::to_string(limit.count()) +
                     " ms: " + fallbackName;
    } else if (report->col == 2) {
        answer = {Charset::Utf8, "the terminal showed a 2-byte UTF-8 character in 1 column: utf8"};
    } else if (report->col == 3) {
        answer = {Charset::Cp437,
                  "the terminal showed a 2-byte UTF-8 character in 2 columns: cp437"};
    } else {
        answer.how = "the terminal's cursor went to column " + std::to_string(report->col) + ": " +
                     fallbackName;
    }
    port.SetCharset(answer.charset);
    return answer;
}

}  // namespace mx
