/*
 * Decides from the environment whether a missing tool fails a test or skips it, and words the
 * message for both cases.
 */
#include "support/required_tools.h"

#include <cstdlib>

namespace mx::test {

bool ToolsRequired() {
    const char* required = std::getenv("MX_REQUIRE_TOOLS");
    // An empty value counts as unset and leaves the decision to CI; otherwise only "0" means no.
    if (required && *required) return std::string(required) != "0";
    const char* ci = std::getenv("CI");
    return ci && std::string(ci) == "true";
}

std::string MissingTool(std::string_view what, std::string_view package) {
    std::string said(what);
    said += " is missing: install it with `sudo apt-get install ";
    said += package;
    said +=
        "` or `bash scripts/deps.sh`, then run scripts/test.sh again (it configures the "
        "build afresh)";
    if (ToolsRequired()) said += ". Every test must run here (MX_REQUIRE_TOOLS=1 or CI=true)";
    return said;
}

}  // namespace mx::test
