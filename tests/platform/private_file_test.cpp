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

// The web view's password file: read whole on the same terms, and written so that it is
// private from its first byte, replacing a file whose mode was looser.
TEST(PrivateFile, WrittenPrivateAndReadWholeOnlyWhenPrivate) {
    test::TempDir dir;
    const std::string path = dir.file("sysops");
    std::string content, why;
    dir.write("sysops", "old:hash\n");
    ASSERT_EQ(0, chmod(path.c_str(), 0644));
    EXPECT_FALSE(ReadPrivateFile(path, content, why));
    EXPECT_NE(std::string::npos, why.find("chmod 600")) << why;

    ASSERT_TRUE(WritePrivateFile(path, "sam:$y$hash\nann:$y$other\n", why)) << why;
    struct stat st {};
    ASSERT_EQ(0, stat(path.c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
    ASSERT_TRUE(ReadPrivateFile(path, content, why)) << why;
    EXPECT_EQ("sam:$y$hash\nann:$y$other\n", content);

    dir.write("big", std::string(70000, 'x'));
    chmod(dir.file("big").c_str(), 0600);
    EXPECT_FALSE(ReadPrivateFile(dir.file("big"), content, why));
    EXPECT_FALSE(WritePrivateFile(dir.file("no/such/dir/file"), "x", why));
}

}  // namespace
}  // namespace mx
