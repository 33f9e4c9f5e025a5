#include "files/text_codes.h"

namespace mx {

std::string WithoutCodes(std::string_view text) {
    std::string out;
    ScanCodes(
        text, [&](std::string_view plain) { out += plain; }, [](std::string_view) {});
    return out;
}

}  // namespace mx
