// The server password's file: read only when it is private, and never echoed.
#include "platform/private_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/temp_dir.h"

namespace mx {
namespace {

TEST(ReadPrivateFirstLine, OnlyAPrivateFileIsRead) {
    test::TempDir dir;
    dir.write("pw", "s3cret-word\r\nsecond line\n");
    const std::string path = dir.file("pw");
    std::string line, why;

    for (mode_t open : {0644, 0640, 0604, 0660}) {
        SCOPED_TRACE(open);
        ASSERT_EQ(0, chmod(path.c_str(), open));
        EXPECT_FALSE(ReadPrivateFirstLine(path, line, why));
        EXPECT_NE(std::string::npos, why.find("chmod 600")) << why;
        EXPECT_EQ(std::string::npos, why.find("s3cret")) << why;
        EXPECT_EQ(std::string::npos, why.find('\n'));
    }
    ASSERT_EQ(0, chmod(path.c_str(), 0600));
    ASSERT_TRUE(ReadPrivateFirstLine(path, line, why)) << why;
    EXPECT_EQ("s3cret-word", line);

    dir.write("empty", "\n");
    chmod(dir.file("empty").c_str(), 0600);
    EXPECT_FALSE(ReadPrivateFirstLine(dir.file("empty"), line, why));
    EXPECT_NE(std::string::npos, why.find("empty")) << why;
    EXPECT_FALSE(ReadPrivateFirstLine(dir.file("missing"), line, why));
    EXPECT_FALSE(ReadPrivateFirstLine(dir.path(), line, why));  // a directory
}

}  // namespace
}  // namespace mx
