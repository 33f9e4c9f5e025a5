// The text-table source a sysop edits: any bytes.  A bad source is a RunError naming the
// line; a good one compiles to a table that gives the same texts back, and its source form
// reads back to the same texts.
#include <cstddef>
#include <cstdint>

#include "files/text_source.h"
#include "files/text_table.h"
#include "fuzz_support.h"
#include "ground/errors.h"

using namespace mx;

namespace {

std::map<int, std::string> withoutEmpty(std::map<int, std::string> texts) {
    std::erase_if(texts, [](const auto& t) { return t.second.empty(); });
    return texts;
}

bool holdsLineBreak(const std::map<int, std::string>& texts) {
    for (const auto& [n, text] : texts)
        if (text.find_first_of("\r\n") != std::string::npos) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::map<int, std::string> texts;
    try {
        texts = ParseTextSource(fuzz::AsText(data, size), "MURMURIX.TXT");
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(std::string_view(e.what()).find("MURMURIX.TXT line ") == 0);
        return 0;
    }
    for (const auto& [n, text] : texts) {
        MX_FUZZ_CHECK(n >= 1 && n <= 32767);
        MX_FUZZ_CHECK(text.size() <= kTextMaxLength);
    }
    const std::string table = CompileTextTable(texts);
    MX_FUZZ_CHECK(table.size() % kTextRecordSize == 0);
    MX_FUZZ_CHECK(DecompileTextTable(table) == withoutEmpty(texts));

    if (holdsLineBreak(texts)) {
        bool refused = false;
        try {
            FormatTextSource(texts);
        } catch (const RunError&) {
            refused = true;
        }
        MX_FUZZ_CHECK(refused);
        return 0;
    }
    MX_FUZZ_CHECK(ParseTextSource(FormatTextSource(texts), "again") == texts);
    return 0;
}
