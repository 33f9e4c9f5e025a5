// One 128-byte record of the message ring, as any node (or a damaged file) could leave it,
// handled by a node in the chat in every state the handling looks at: debugging or not, in
// MAIN, its own room or another's, with some senders ignored, with gender colours or not,
// with a half-typed line, local or remote.  The ways out a message can order (EVAC, REMOVE
// USER, DROP USER) end the visit, never the process.  What a caller arriving in the room would
// be shown again of the record is never a whisper, nor anything of an ignored node or of
// another room.
#include <cstddef>
#include <cstdint>

#include "chat/message_handling.h"
#include "features/room_talk.h"
#include "files/message_ring.h"
#include "fuzz_support.h"
#include "ground/errors.h"
#include "visit/session.h"

using namespace mx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::FuzzNode& f = fuzz::FreshNode();
    Session& s = f.s();

    fuzz::Input in(data, size);
    const uint8_t state = in.byte();
    const uint8_t ignores = in.byte();
    static const int16_t kRooms[] = {0, 2, 3, 1};
    s.caller.DebugMode = state & 1;
    s.MyNode.Room = kRooms[(state >> 1) & 3];
    s.board.Cfg.GenderColor = (state >> 3) & 1;
    s.switches.LocalMode = (state >> 4) & 1;
    s.drop.GraphicsMode = (state >> 5) & 1;
    s.caller.SysopFlag = (state >> 6) & 1;
    s.chat.inputLine = (state & 0x80) ? "half a line" : "";
    s.chat.promptShown = !s.chat.inputLine.empty();
    s.chat.lineCleared = false;
    s.caller.IgnoreTable.fill(0);
    for (int n = 1; n <= 4; ++n) s.caller.IgnoreTable[n] = (ignores >> n) & 1;
    // Where the node is, as the node table and its room record say.
    fuzz::PutOtherNode(s, 2, "Bob", 'M', s.MyNode.Room);

    MessageBytes bytes{};
    const std::string_view record = in.take(bytes.size());
    std::copy(record.begin(), record.end(), bytes.begin());
    const MessageRecord message = DecodeMessage(bytes);
    MX_FUZZ_CHECK(message.Text.size() <= 80 && message.SenderHandle.size() <= 16);

    const RecalledTalk recalled = RecallTalk(s, message);
    if (recalled.kind != RecalledKind::None) {
        MX_FUZZ_CHECK(message.TargetRoom == s.MyNode.Room);
        MX_FUZZ_CHECK(!IgnoredNode(s, message.SenderNode));
        MX_FUZZ_CHECK(recalled.kind == RecalledKind::Action || message.TargetNode <= 0);
    }

    try {
        HandleMessage(s, message);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrAbort);
    } catch (const ProgramExit&) {
    }
    return 0;
}
