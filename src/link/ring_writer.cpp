#include "link/ring_writer.h"

#include "files/board.h"
#include "files/control_message.h"
#include "link/network_text.h"
#include "link/wire_format.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int16_t kMainRoom = 0;

// A line in MAIN, in parts as wide as a caller's wrapped line: each but the last marked as
// continued.
void writeLine(Board& b, const Speaker& from, std::string_view text) {
    const std::vector<std::string> parts = SplitForRing(text, kRingLineWidth);
    for (size_t i = 0; i < parts.size(); ++i)
        SendMessage(b, from, parts[i],
                    i + 1 < parts.size() ? MessageRecord::kContinuedLine : int16_t{0}, kMainRoom);
}

}  // namespace

void WriteRemoteSpeech(Board& b, const RemoteSpeech& speech) {
    const Speaker from{b.Node, kMainRoom, RingSpeakerName(speech), ' '};
    if (!speech.action) return writeLine(b, from, speech.text);
    for (const std::string& part : SplitForRing(speech.text, kRingActionWidth))
        SendMessage(b, from, ControlText(Control::ActionToAll, part), 0, kMainRoom);
}

void WriteLinkNotice(Board& b, const Speaker& link, std::string_view text) {
    writeLine(b, link, text);
}

}  // namespace mx
