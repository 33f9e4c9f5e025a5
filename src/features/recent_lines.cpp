#include "features/recent_lines.h"

#include <algorithm>
#include <vector>

#include "features/room_talk.h"
#include "files/message_ring.h"
#include "files/text_codes.h"
#include "files/text_table.h"
#include "platform/platform.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

namespace {

// Words cut into pieces of at most `width` characters, at a space where there is one.
std::vector<std::string> wrapWords(const std::string& words, size_t width) {
    std::vector<std::string> pieces;
    std::string rest = words;
    while (rest.size() > width) {
        size_t cut = rest.rfind(' ', width);
        if (cut == std::string::npos || cut == 0) cut = width;
        pieces.push_back(Trim(rest.substr(0, cut)));
        rest = Trim(rest.substr(cut));
    }
    if (!rest.empty() || pieces.empty()) pieces.push_back(rest);
    return pieces;
}

// One recalled record as the caller reads it: the words the live line would show, without
// their colours, behind the recent lines' own colour and the age.  The age counts in the
// caller's width: words that would run past the last column but one go on in a line of
// their own, under the words.
std::vector<std::string> recalledLines(Session& s, const MessageRecord& m, const RecalledTalk& talk,
                                       int64_t now) {
    const std::string colour = GetText(s.board, Text::RecentLineColor);
    const std::string age = AgeText(m.SentAt, now);
    const std::string ageText =
        age.empty() ? std::string() : GetText(s.board, Text::RecentAge, age);
    std::string words;
    if (talk.kind == RecalledKind::Line) {
        words =
            GetText(s.board, RoomLinePrefix(s, m), Trim(m.SenderHandle)) + RoomLineWords(talk.text);
        if (m.Continued()) words += GetText(s.board, Text::ContinuationMark);
    } else {
        words = GetText(s.board, Text::ActionColor) + talk.text;
    }
    const size_t indent = WithoutCodes(ageText).size();
    const size_t cols = static_cast<size_t>(std::max(CallerCols(s), 20));
    const size_t width = cols - 1 > indent + 10 ? cols - 1 - indent : 10;
    std::vector<std::string> lines;
    for (const std::string& piece : wrapWords(WithoutCodes(words), width))
        lines.push_back(colour + (lines.empty() ? ageText : std::string(indent, ' ')) + piece);
    return lines;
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
    for (const MessageRecord& m : records)
        for (const std::string& line : recalledLines(s, m, RecallTalk(s, m), now))
            WriteLine(s, line);
    WriteText(s, Text::RecentLiveMark);
}

}  // namespace mx
