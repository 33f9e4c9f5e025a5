// A compiled text table of any bytes (a damaged or foreign MURMURIX.DAT), read two ways:
// in memory by DecompileTextTable and through a Session's open file by GetText.  Both must
// agree, and the texts must survive the round trip through the source form.
#include <fcntl.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>

#include "files/text_source.h"
#include "files/text_table.h"
#include "fuzz_support.h"
#include "ground/errors.h"

using namespace mx;

namespace {

// The installed table, rewritten in place (same file, so the node's open handle reads the
// new bytes) without reopening it for every input; the node is then told to read it again.
void installTable(fuzz::FuzzNode& f, std::string_view table) {
    static const int fd = ::open(f.inst.dir().file("DATA/MURMURIX.DAT").c_str(), O_RDWR);
    MX_FUZZ_CHECK(fd >= 0);
    MX_FUZZ_CHECK(::ftruncate(fd, 0) == 0);
    MX_FUZZ_CHECK(::pwrite(fd, table.data(), table.size(), 0) ==
                  static_cast<ssize_t>(table.size()));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    fuzz::Input in(data, size);
    const std::string sub(in.take(in.byte() % 8));
    const std::string_view table = in.rest();

    const std::map<int, std::string> texts = DecompileTextTable(table);
    for (const auto& [n, text] : texts) {
        MX_FUZZ_CHECK(!text.empty() && text.size() <= kTextMaxLength);
        MX_FUZZ_CHECK(static_cast<size_t>(n - 1) * kTextRecordSize < table.size());
    }
    try {
        MX_FUZZ_CHECK(DecompileTextTable(CompileTextTable(texts)) == texts);
        MX_FUZZ_CHECK(ParseTextSource(FormatTextSource(texts), "again") == texts);
    } catch (const RunError&) {
        // Only a text with a line break has no source form.
        bool lineBreak = false;
        for (const auto& [n, text] : texts)
            lineBreak = lineBreak || text.find_first_of("\r\n") != std::string::npos;
        MX_FUZZ_CHECK(lineBreak);
    }

    fuzz::FuzzNode& f = fuzz::FreshNode();
    installTable(f, table);
    ForgetTexts(f.s().board);  // the node keeps the table it read: it reads this one anew
    const int records = static_cast<int>(table.size() / kTextRecordSize) + 1;
    for (int n : {-1, 0, 1, 2, records - 1, records, records + 1, 32767}) {
        if (n > 32767) continue;  // beyond what a text number can be
        auto it = texts.find(n);
        const std::string want =
            it == texts.end() ? std::string() : SubstituteText(it->second, sub);
        MX_FUZZ_CHECK(GetText(f.s().board, static_cast<Text>(n), sub) == want);
    }
    return 0;
}
