#include "link/ring_writer.h"

#include "files/control_message.h"
#include "files/message_ring.h"
#include "ground/session.h"
#include "link/network_text.h"
#include "link/wire_format.h"
#include "util/strings.h"

namespace mx {
namespace {

constexpr int16_t kMainRoom = 0;
constexpr int16_t kContinued = -1;  // TargetNode of the first parts of a wrapped line

void append(Session& s, std::string_view text, std::string_view speaker, int16_t targetNode) {
    MessageRecord m;
    m.Text = PadTo(text, 80);
    m.SenderNode = s.drop.NodeNumber;
    m.SenderRoom = kMainRoom;
    m.SenderHandle = PadTo(speaker, 16);
    m.SenderGender = ' ';
    m.TargetNode = targetNode;
    m.TargetRoom = kMainRoom;
    AppendMessage(s, m);
}

}  // namespace

void WriteRemoteSpeech(Session& s, const RemoteSpeech& speech) {
    const std::string speaker = RingSpeakerName(speech);
    if (speech.action) {
        for (const std::string& part : SplitForRing(speech.text, kRingActionWidth))
            append(s, ControlText(Control::ActionToAll, part), speaker, 0);
        return;
    }
    const std::vector<std::string> parts = SplitForRing(speech.text, kRingLineWidth);
    for (size_t i = 0; i < parts.size(); ++i)
        append(s, parts[i], speaker, i + 1 < parts.size() ? kContinued : 0);
}

void WriteLinkNotice(Session& s, std::string_view text) {
    const std::vector<std::string> parts = SplitForRing(text, kRingLineWidth);
    for (size_t i = 0; i < parts.size(); ++i)
        append(s, parts[i], Trim(s.MyUser.Handle), i + 1 < parts.size() ? kContinued : 0);
}

}  // namespace mx
