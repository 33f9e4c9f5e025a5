#include "files/text_table.h"

#include <algorithm>
#include <array>

#include "files/shared_files.h"
#include "files/sharing_retry.h"
#include "ground/session.h"

namespace mx {
namespace {

char upper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

bool isMarkerAt(std::string_view text, size_t pos) {
    static constexpr std::string_view kMarker = "@SUB@";
    if (text.size() - pos < kMarker.size()) return false;
    for (size_t i = 0; i < kMarker.size(); ++i)
        if (upper(text[pos + i]) != kMarker[i]) return false;
    return true;
}

}  // namespace

namespace {

// The whole table into memory: a text is shown on every line a node writes, so it is read
// from the file once, not once per text.
void loadTexts(Session& s) {
    SharedFiles& f = s.files;
    f.textStamp = Retry(s, [&] { return f.text.Stamp(); });
    std::string bytes(static_cast<size_t>(std::max<int64_t>(f.textStamp.size, 0)), '\0');
    const size_t got = Retry(s, [&] {
        return f.text.ReadAt(0, std::span(reinterpret_cast<uint8_t*>(bytes.data()), bytes.size()));
    });
    bytes.resize(got);
    f.texts = std::move(bytes);
}

}  // namespace

std::string GetText(Session& s, Text text, std::string_view sub) {
    const int n = static_cast<int>(text);
    // The table is installed, not written by any node: a number it does not hold, a table
    // cut short or one that is not open yet all give what is there, possibly nothing.
    if (n < 1 || !s.files.text.IsOpen()) return {};
    if (s.files.textStamp.size < 0) loadTexts(s);
    const size_t offset = static_cast<size_t>(n - 1) * kTextRecordSize;
    const std::string& table = s.files.texts;
    if (offset >= table.size()) return {};
    const size_t got = std::min(kTextRecordSize, table.size() - offset);
    return SubstituteText(
        RecordText(std::span(reinterpret_cast<const uint8_t*>(table.data()) + offset, got)), sub);
}

void ForgetTexts(Session& s) {
    s.files.texts.clear();
    s.files.textStamp = FileStamp{};
}

void RefreshTexts(Session& s) {
    SharedFiles& f = s.files;
    if (!f.text.IsOpen() || f.textStamp.size < 0) return;
    const FileStamp now = StampOfPath(f.text.Path());
    if (now == f.textStamp) return;
    // A table put in place of the old one (a new file under the name) is opened anew; one
    // rewritten in place is read again through the open file.
    if (now.size >= 0 && (now.inode != f.textStamp.inode || now.device != f.textStamp.device))
        Retry(s, [&, path = f.text.Path()] { f.text.Open(path, OpenMode::Read); });
    loadTexts(s);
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
