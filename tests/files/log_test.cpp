#include "files/log.h"

#include <gtest/gtest.h>

#include "files/config.h"
#include "files/shared_files.h"
#include "startup/start_files.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "visit/session.h"

namespace mx {
namespace {

const std::string kSeparator = std::string(78, '=') + "\r\n";

class LogTest : public ::testing::Test {
protected:
    // A node whose data directory is the temporary one, written as a configuration would.
    std::unique_ptr<Session> node(int number, int16_t logging = 1) {
        auto s = std::make_unique<Session>(platform);
        s->board.Cfg.DataPath = dir.path() + "/";
        s->board.Cfg.FileLogging = logging;
        s->board.Node = static_cast<int16_t>(number);
        return s;
    }
    test::TempDir dir;
    test::FakePlatform platform;
};

TEST_F(LogTest, LinesAreDatedAndRunsAppend) {
    for (const char* time : {"23:59:58", "00:00:03"}) {
        auto s = node(7);
        LogLine(s->board, "before the log is open");  // nothing: not open yet
        StartLog(*s);
        platform.fakeClock().time = time;
        LogLine(s->board, "Log Opened.");
    }
    EXPECT_EQ(kSeparator + "06-15-2026, 23:59:58 Log Opened.\r\n" + kSeparator +
                  "06-15-2026, 00:00:03 Log Opened.\r\n",
              dir.read("MURMLOG!.7"));
    EXPECT_NE(std::string::npos,
              platform.model.Text().find("Opening " + LogPath(node(7)->board) + "..."));
}

TEST_F(LogTest, NameCarriesTheNodeNumber) {
    auto s = node(12);
    EXPECT_EQ(DirPrefix(s->board.Cfg.DataPath) + "MURMLOG!.12", LogPath(s->board));
    OpenLog(s->board);
    LogLine(s->board, "x");
    EXPECT_NE("", dir.read("MURMLOG!.12"));
}

// A name from a drop file with terminal codes or a line end neither acts on the sysop's
// terminal nor forges a line of the log.
TEST_F(LogTest, ControlCharactersInALineAreShownAsQuestionMarks) {
    auto s = node(4);
    OpenLog(s->board);
    LogLine(s->board, "\x1b[2JEvil\a\r\n06-15-2026, 00:00:00 SysOp Status Granted.");
    const std::string log = dir.read("MURMLOG!.4");
    EXPECT_NE(std::string::npos,
              log.find(" ?[2JEvil???06-15-2026, 00:00:00 SysOp Status Granted.\r\n"))
        << log;
}

TEST_F(LogTest, LoggingOffWritesNoFile) {
    auto s = node(3, 0);
    OpenLog(s->board);
    LogLine(s->board, "dropped");
    EXPECT_FALSE(s->board.files.LogOpen);
    EXPECT_EQ("", dir.read("MURMLOG!.3"));
    EXPECT_EQ("", platform.model.Text());
}

}  // namespace
}  // namespace mx
