// DOOR.SYS as a board could leave it: any bytes, split into lines as the reader splits them.
// A bad file is a RunError naming the line; the values of a good one keep their widths.
#include <cstddef>
#include <cstdint>

#include "files/drop_file.h"
#include "fuzz_support.h"
#include "ground/errors.h"

using namespace mx;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = fuzz::SplitLines(fuzz::AsText(data, size));
    try {
        const DropValues d = ParseDropFile(lines, "DOOR.SYS");
        MX_FUZZ_CHECK(lines.size() >= 31);
        MX_FUZZ_CHECK(d.CallerName.size() == 25);
        MX_FUZZ_CHECK(d.DropAlias.empty() || d.DropAlias.size() == 25);
        MX_FUZZ_CHECK(d.ComPort >= 0 && d.ComPort <= 9);
        MX_FUZZ_CHECK(d.GraphicsMode >= -1 && d.GraphicsMode <= 1);
        MX_FUZZ_CHECK(d.PageLength >= -9 && d.PageLength <= 99);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrInputPastEnd || e.code == kErrOverflow);
        MX_FUZZ_CHECK(std::string_view(e.what()).find("DOOR.SYS: line ") == 0);
    }
    return 0;
}
