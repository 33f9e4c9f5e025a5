// How a program without a caller (the link, the web view) finds the installation: MXHOME, or
// HOMEPATH when MXHOME is empty, closed as it is written; neither set is said plainly.
#include "files/program_node.h"

#include <gtest/gtest.h>

#include <string>

#include "files/board.h"
#include "ground/errors.h"
#include "support/installation.h"

namespace mx {
namespace {

using test::Installation;
using test::TestBoard;

TEST(LoadProgramConfig, FindsTheInstallationAsMxhomeOrHomepathNamesIt) {
    Installation inst;  // a folder without MURMURIX.CFG: the error names the file looked for
    const std::string home = inst.dir().path();
    struct Case {
        std::string mxhome, homepath, looked;
    };
    for (const Case& c :
         {Case{home, "", home + "/MURMURIX.CFG"}, Case{home + "/", "", home + "/MURMURIX.CFG"},
          Case{"", home, home + "/MURMURIX.CFG"}, Case{home, "/nowhere", home + "/MURMURIX.CFG"},
          Case{"", "", "MXHOME is not set"}}) {
        SCOPED_TRACE(c.mxhome + " " + c.homepath);
        TestBoard program(inst);
        program.platform.env = {{"MXHOME", c.mxhome}, {"HOMEPATH", c.homepath}};
        try {
            LoadProgramConfig(program.board);
            FAIL() << "there is no configuration to read";
        } catch (const RunError& e) {
            EXPECT_NE(std::string::npos, std::string(e.what()).find(c.looked)) << e.what();
        }
    }
}

}  // namespace
}  // namespace mx
