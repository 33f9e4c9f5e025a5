#include "features/recent_lines.h"

#include <vector>

#include "features/room_talk.h"
#include "files/message_ring.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "platform/platform.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {

// One recalled record as the caller reads it: the words the live line would show, without
// their colours, behind the recent lines' own colour and the age.
std::string recalledLine(Session& s, const MessageRecord& m, const RecalledTalk& talk,
                         int64_t now) {
    std::string line = GetText(s.board, Text::RecentLineColor);
    const std::string age = AgeText(m.SentAt, now);
    if (!age.empty()) line += GetText(s.board, Text::RecentAge, age);
    std::string words;
    if (talk.kind == RecalledKind::Line) {
        words =
            GetText(s.board, RoomLinePrefix(s, m), Trim(m.SenderHandle)) + RoomLineWords(talk.text);
        if (m.Continued()) words += GetText(s.board, Text::ContinuationMark);
    } else {
        words = GetText(s.board, Text::ActionColor) + talk.text;
    }
    return line + WithoutCodes(words);
}

}  // namespace

std::string AgeText(uint32_t sentAt, int64_t now) {
    if (sentAt == 0) return {};
    const int64_t seconds = now - static_cast<int64_t>(sentAt);
    if (seconds < -60) return {};
    if (seconds < 60) return "<1m";
    if (seconds < 3600) return Dec(seconds / 60) + "m";
    if (seconds < 86400) return Dec(seconds / 3600) + "h";
    return Dec(seconds / 86400) + "d";
}

void ShowRecentLines(Session& s) {
    if (s.board.Cfg.RecentLines <= 0) return;
    const std::vector<MessageRecord> records = s.ring.ReadRecentMessages(
        s.board.Cfg.RecentLines,
        [&](const MessageRecord& m) { return RecallTalk(s, m).kind != RecalledKind::None; });
    if (records.empty()) return;
    const int64_t now = s.platform.clock().UnixSeconds();
    WriteText(s, Text::RecentHeading);
    for (const MessageRecord& m : records) WriteLine(s, recalledLine(s, m, RecallTalk(s, m), now));
    WriteText(s, Text::RecentLiveMark);
}

}  // namespace mx
