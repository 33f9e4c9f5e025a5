#include "files/text_table.h"

#include <algorithm>
#include <array>

#include "files/board.h"
#include "files/sharing_retry.h"
#include "util/strings.h"

namespace mx {
namespace {

bool isMarkerAt(std::string_view text, size_t pos) {
    static constexpr std::string_view kMarker = "@SUB@";
    if (text.size() - pos < kMarker.size()) return false;
    for (size_t i = 0; i < kMarker.size(); ++i)
        if (UpperChar(text[pos + i]) != kMarker[i]) return false;
    return true;
}

}  // namespace

std::string GetText(Board& b, Text text, std::string_view sub) {
    const int n = static_cast<int>(text);
    // The table is installed, not written by any node: a number it does not hold, a table
    // cut short or one that is not open yet all give what is there, possibly nothing.
    SharedFiles& f = b.files;
    if (n < 1 || !f.text.IsOpen()) return {};
    // A text is shown on every line a node writes, so each is read from the file once and
    // kept: only the few a node uses, so that nodes do not each hold a copy of the table.
    if (f.textStamp.size < 0) f.textStamp = Retry(b, [&] { return f.text.Stamp(); });
    auto kept = f.texts.find(n);
    if (kept == f.texts.end()) {
        std::array<uint8_t, kTextRecordSize> record{};
        const int64_t offset = static_cast<int64_t>(n - 1) * static_cast<int64_t>(kTextRecordSize);
        const size_t got = Retry(b, [&] { return f.text.ReadAt(offset, record); });
        kept = f.texts.emplace(n, RecordText(std::span<const uint8_t>(record.data(), got))).first;
    }
    return SubstituteText(kept->second, sub);
}

void ForgetTexts(Board& b) {
    b.files.texts.clear();
    b.files.textStamp = FileStamp{};
}

void RefreshTexts(Board& b) {
    SharedFiles& f = b.files;
    if (!f.text.IsOpen() || f.textStamp.size < 0) return;
    const FileStamp now = StampOfPath(f.text.Path());
    if (now == f.textStamp) return;
    // A table put in place of the old one (a new file under the name) is opened anew; one
    // rewritten in place is read again through the open file.
    if (now.size >= 0 && (now.inode != f.textStamp.inode || now.device != f.textStamp.device))
        Retry(b, [&, path = f.text.Path()] { f.text.Open(path, OpenMode::Read); });
    ForgetTexts(b);
}

std::string SubstituteText(std::string_view text, std::string_view sub) {
    std::string out;
    out.reserve(text.size() + sub.size());
    size_t pos = 0;
    while (pos < text.size()) {
        if (text[pos] == '@' && isMarkerAt(text, pos)) {
            out += sub;
            pos += 5;
        } else {
            out += text[pos++];
        }
    }
    return out;
}

}  // namespace mx
