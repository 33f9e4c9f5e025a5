// The shipped logrotate sample, run by the system's logrotate on a data directory while a
// node has its log open: the running node's lines all land in the rotated file, the next
// visit makes a new log, and files already rotated are not rotated again.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/dos_files.h"
#include "support/required_tools.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

std::string logrotate() {
    for (const char* path : {"/usr/sbin/logrotate", "/sbin/logrotate", "/usr/bin/logrotate"})
        if (fs::exists(path)) return path;
    return {};
}

// The sample with its paths aimed at `data`.
std::string sampleFor(const std::string& data) {
    std::string text = test::ReadFile(MX_SOURCE_DIR "/data/murmurix.logrotate");
    const std::string shipped = "/srv/bbs/murmurix/DATA";
    for (size_t at; (at = text.find(shipped)) != std::string::npos;)
        text.replace(at, shipped.size(), data);
    return text;
}

TEST(LogRotationSample, RotatesWhileANodeWritesWithoutLosingALine) {
    const std::string tool = logrotate();
    MX_REQUIRE_TOOL(!tool.empty(), "logrotate", "logrotate");
    test::TempDir dir;
    ::chmod(dir.path().c_str(), 0755);  // logrotate refuses a directory others may write
    dir.write("DATA/MURMLOG!.1", "12-01-2026, 10:00:00 Log Opened.\r\n");
    dir.write("DATA/MURMLOG!.12", "12-01-2026, 10:00:00 Log Opened.\r\n");
    dir.write("DATA/MURMLOG!.1.1", "an older rotation\r\n");
    dir.write("DATA/MURMURIX.USR", "not a log");
    ::chmod(dir.file("DATA").c_str(), 0755);
    dir.write("murmurix.logrotate", sampleFor(dir.file("DATA")));
    ::chmod(dir.file("murmurix.logrotate").c_str(), 0644);

    // Node 1 is in a visit: its log is open, as the door keeps it.
    SharedFile log;
    log.Open(dir.file("DATA/MURMLOG!.1"), OpenMode::AppendCreate);
    log.AppendWhole("12-01-2026, 10:00:01 before the rotation\r\n");

    const std::string command = tool + " -f -s '" + dir.file("state") + "' '" +
                                dir.file("murmurix.logrotate") + "' >'" + dir.file("out") +
                                "' 2>&1";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << dir.read("out");

    log.AppendWhole("12-01-2026, 10:00:02 after the rotation\r\n");
    EXPECT_EQ(
        "12-01-2026, 10:00:00 Log Opened.\r\n12-01-2026, 10:00:01 before the rotation\r\n"
        "12-01-2026, 10:00:02 after the rotation\r\n",
        dir.read("DATA/MURMLOG!.1.1"));  // renamed under the running node, not truncated
    EXPECT_FALSE(fs::exists(dir.file("DATA/MURMLOG!.1")));  // the next visit makes it
    EXPECT_TRUE(fs::exists(dir.file("DATA/MURMLOG!.12.1")));
    // The older rotation moved on and was compressed; it was not rotated as a log itself.
    EXPECT_TRUE(fs::exists(dir.file("DATA/MURMLOG!.1.2.gz")));
    EXPECT_FALSE(fs::exists(dir.file("DATA/MURMLOG!.1.1.1")));
    EXPECT_EQ("not a log", dir.read("DATA/MURMURIX.USR"));

    SharedFile next;
    next.Open(dir.file("DATA/MURMLOG!.1"), OpenMode::AppendCreate);
    next.AppendWhole("the next visit\r\n");
    EXPECT_EQ("the next visit\r\n", dir.read("DATA/MURMLOG!.1"));
}

}  // namespace
}  // namespace mx
