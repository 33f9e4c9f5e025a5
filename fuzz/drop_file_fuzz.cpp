// A drop file as a board could leave it, DOOR.SYS or DOOR32.SYS: any bytes, split into lines
// as the reader splits them.  A bad file is a RunError naming the line; the values of a good
// one keep their widths and ranges.
#include <cstddef>
#include <cstdint>

#include "files/drop_file.h"
#include "fuzz_support.h"
#include "ground/errors.h"

using namespace mx;

namespace {

void checkDoorSys(const std::vector<std::string>& lines) {
    try {
        const DropValues d = ParseDropFile(lines, "DOOR.SYS");
        MX_FUZZ_CHECK(lines.size() >= 31);
        MX_FUZZ_CHECK(d.CallerName.size() == 25);
        MX_FUZZ_CHECK(d.DropAlias.empty() || d.DropAlias.size() == 25);
        MX_FUZZ_CHECK(d.ComPort >= 0 && d.ComPort <= 9);
        MX_FUZZ_CHECK(d.GraphicsMode >= -1 && d.GraphicsMode <= 1);
        MX_FUZZ_CHECK(d.PageLength >= -9 && d.PageLength <= 99);
        MX_FUZZ_CHECK(d.PageLengthGiven && d.CommType == -1 && d.SocketHandle == -1);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrInputPastEnd || e.code == kErrOverflow ||
                      e.code == kErrBadSource);
        MX_FUZZ_CHECK(std::string_view(e.what()).find("DOOR.SYS: line ") == 0);
    }
}

void checkDoor32(const std::vector<std::string>& lines) {
    try {
        const DropValues d = ParseDoor32(lines, "DOOR32.SYS");
        MX_FUZZ_CHECK(lines.size() >= 11);
        MX_FUZZ_CHECK(d.CallerName.size() == 25);
        MX_FUZZ_CHECK(d.DropAlias.empty() || d.DropAlias.size() == 25);
        MX_FUZZ_CHECK(d.CommType >= 0 && d.CommType <= 2);
        MX_FUZZ_CHECK(d.ComPort == (d.CommType == 0 ? 0 : 1));
        MX_FUZZ_CHECK(d.SocketHandle == -1 || d.CommType == 2);
        MX_FUZZ_CHECK(d.GraphicsMode == 0 || d.GraphicsMode == 1);
        MX_FUZZ_CHECK(!d.PageLengthGiven);
    } catch (const RunError& e) {
        MX_FUZZ_CHECK(e.code == kErrInputPastEnd || e.code == kErrOverflow ||
                      e.code == kErrBadSource);
        MX_FUZZ_CHECK(std::string_view(e.what()).find("DOOR32.SYS: line ") == 0);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<std::string> lines = fuzz::SplitLines(fuzz::AsText(data, size));
    checkDoorSys(lines);
    checkDoor32(lines);
    // A file that begins with its COM port is a DOOR.SYS, whatever it is called.
    if (!lines.empty() && lines[0].rfind("COM", 0) == 0)
        MX_FUZZ_CHECK(DropFileKindOf("DOOR32.SYS", lines) == DropFileKind::DoorSys);
    return 0;
}
