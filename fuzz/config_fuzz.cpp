// MURMURIX.CFG as a sysop could write it: any bytes, split into lines as the reader does.
// A bad file is a RunError naming the line; the paths of a good one are closed directories.
#include <cstddef>
#include <cstdint>

#include "files/config.h"
#include "fuzz_support.h"
#include "ground/errors.h"
#include "util/strings.h"

using namespace mx;

namespace {

// A path field holds 64 characters, and the prefix file names are appended to always ends
// in a separator, even when the path fills the whole field.
bool closedDirectory(const std::string& configured) {
    const std::string prefix = DirPrefix(configured);
    if (configured.size() != 64) return false;
    return !prefix.empty() && (prefix.back() == '\\' || prefix.back() == '/');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> lines = fuzz::SplitLines(fuzz::AsText(data, size));
    // The reader never takes more than the 25 lines.
    if (lines.size() > 25) lines.resize(25);
    try {
        const Config cfg = ParseConfig(lines, "MURMURIX.CFG");
        MX_FUZZ_CHECK(closedDirectory(cfg.RamPath));
        MX_FUZZ_CHECK(closedDirectory(cfg.DataPath));
        MX_FUZZ_CHECK(closedDirectory(cfg.MXPath));
        MX_FUZZ_CHECK(cfg.HandShaking >= 0 && cfg.HandShaking <= 3);
        for (int16_t flag :
             {cfg.CussBuffer, cfg.StatusLine, cfg.FileLocking, cfg.FileLogging, cfg.UseFOSSIL,
              cfg.GenderColor, cfg.DVSupport, cfg.HideReals, cfg.UseAlias})
            MX_FUZZ_CHECK(flag == 0 || flag == 1);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrInputPastEnd || e.code == kErrOverflow);
        MX_FUZZ_CHECK(std::string_view(e.what()).find("MURMURIX.CFG: line ") == 0);
    }
    return 0;
}
