#pragma once
// The tools some tests cannot do without: the terminal emulator (libvterm) and programs such
// as the system's telnet client.  Where one is missing, a test skips on a developer's machine
// and says how to install it; where every test must run it fails instead.  Every test must
// run when MX_REQUIRE_TOOLS=1 (.ci/run sets it) or, with MX_REQUIRE_TOOLS unset, when
// CI=true; MX_REQUIRE_TOOLS=0 allows the skips again.
//
//   void SetUp() override { MX_REQUIRE_VTERM(); }
//   MX_REQUIRE_TOOL(client != nullptr, "the telnet client", "telnet");
//
// Both are statements for a test body or a fixture's SetUp: they end it on a skip or failure.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "support/vterm_screen.h"

namespace mx::test {

/// True when no test may skip for want of a tool.
bool ToolsRequired();

/// What a test that cannot run says: what is missing and how to install it.
std::string MissingTool(std::string_view what, std::string_view package);

}  // namespace mx::test

#define MX_REQUIRE_TOOL(present, what, package)                             \
    do {                                                                    \
        if (!(present)) {                                                   \
            if (::mx::test::ToolsRequired()) {                              \
                GTEST_FAIL() << ::mx::test::MissingTool((what), (package)); \
            } else {                                                        \
                GTEST_SKIP() << ::mx::test::MissingTool((what), (package)); \
            }                                                               \
        }                                                                   \
    } while (0)

// A test that reads a screen through the emulator.  The build finds libvterm when it is
// configured, so after installing it the tree must be configured again (scripts/test.sh does).
#define MX_REQUIRE_VTERM()                                                                    \
    MX_REQUIRE_TOOL(::mx::test::VtermScreen::Available(), "libvterm (the terminal emulator)", \
                    "libvterm-dev")
