// What a shared file may be: only the regular file its name names, never a link planted there,
// and an append that goes in whole or not at all.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

// The error an open gives, and its text; code 0 when the open succeeded.
struct OpenResult {
    int code = 0;
    std::string text;
};

OpenResult openAs(const std::string& path, OpenMode mode) {
    SharedFile f;
    try {
        f.Open(path, mode);
        return {};
    } catch (const RunError& e) {
        return {e.code, e.what()};
    }
}

TEST(SharedFileOpen, OnlyTheRegularFileItselfNeverALinkOrAnotherKind) {
    test::TempDir dir;
    dir.write("target", std::string(64, 'T'));
    dir.write("RAM/plain", "plain");
    std::filesystem::create_symlink(dir.file("target"), dir.file("RAM/MURMURIX.DTA"));
    std::filesystem::create_symlink(dir.file("made-by-the-door"), dir.file("RAM/MURMURIX.MSG"));
    std::filesystem::create_directory(dir.file("RAM/MURMURIX.RMS"));
    ASSERT_EQ(0, ::mkfifo(dir.file("RAM/MURMURIX.DAT").c_str(), 0600));

    struct Case {
        const char* name;
        OpenMode mode;
        int code;
        const char* says;
    };
    const Case cases[] = {
        {"RAM/MURMURIX.DTA", OpenMode::ReadWriteCreate, kErrFileAccess, "symbolic link"},
        {"RAM/MURMURIX.DTA", OpenMode::Read, kErrFileAccess, "symbolic link"},
        {"RAM/MURMURIX.MSG", OpenMode::ReadWriteCreate, kErrFileAccess, "symbolic link"},
        {"RAM/MURMURIX.MSG", OpenMode::AppendCreate, kErrFileAccess, "symbolic link"},
        {"RAM/MURMURIX.RMS", OpenMode::Read, kErrFileAccess, "not a regular file"},
        // A pipe is refused at once instead of waiting for a writer.
        {"RAM/MURMURIX.DAT", OpenMode::Read, kErrFileAccess, "not a regular file"},
        {"RAM/MURMURIX.DAT", OpenMode::ReadWrite, kErrFileAccess, "not a regular file"},
        {"RAM/plain", OpenMode::ReadWrite, 0, ""},
        {"RAM/new", OpenMode::ReadWriteCreate, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const OpenResult got = openAs(dir.file(c.name), c.mode);
        EXPECT_EQ(c.code, got.code) << got.text;
        EXPECT_NE(std::string::npos, got.text.find(c.says)) << got.text;
        if (c.code != 0) {
            EXPECT_NE(std::string::npos, got.text.find(c.name)) << got.text;
        }
    }
    // Nothing reached through a link: the target is as it was, the dangling one still dangles.
    EXPECT_EQ(std::string(64, 'T'), dir.read("target"));
    EXPECT_FALSE(std::filesystem::exists(dir.file("made-by-the-door")));
    // A directory on the way may be a link (a RAM directory linked to /dev/shm, say).
    std::filesystem::create_directory_symlink(dir.file("RAM"), dir.file("LINKED"));
    EXPECT_EQ(0, openAs(dir.file("LINKED/plain"), OpenMode::ReadWrite).code);
}

// The nodes of one group share what any of them makes, and other accounts read none of it
// (the ring holds whispers), under a umask of 022 as under 007 or 077.
TEST(SharedFileOpen, NewFilesAreTheOwnersAndTheGroupsWhateverTheUmask) {
    test::TempDir dir;
    for (const mode_t mask : {022, 007, 077, 0}) {
        SCOPED_TRACE(mask);
        const std::string name = dir.file("made" + std::to_string(mask));
        const mode_t before = ::umask(mask);
        {
            SharedFile f;
            f.Open(name, OpenMode::ReadWriteCreate);
        }
        ::umask(before);
        struct stat st {};
        ASSERT_EQ(0, ::stat(name.c_str(), &st));
        EXPECT_EQ(0660u, st.st_mode & 0777);
    }
    // A file that is there keeps the mode the sysop gave it.
    ::chmod(dir.file("made0").c_str(), 0600);
    {
        SharedFile f;
        f.Open(dir.file("made0"), OpenMode::ReadWriteCreate);
    }
    struct stat st {};
    ASSERT_EQ(0, ::stat(dir.file("made0").c_str(), &st));
    EXPECT_EQ(0600u, st.st_mode & 0777);
}

// A file the node may not open is a file-access error (75) with its cause and path, never a
// sharing violation (70), which is only a lock another node holds: a permission denied
// (another user's file; here one the kernel refuses even to root) and a missing folder.
TEST(SharedFileOpen, AFileTheNodeMayNotOpenIsNamedAsWhatItIs) {
    test::TempDir dir;
    const OpenResult missing =
        openAs(dir.file("NO/SUCH/DIR/MURMURIX.DTA"), OpenMode::ReadWriteCreate);
    EXPECT_EQ(53, missing.code) << missing.text;
    EXPECT_EQ("file not found: " + dir.file("NO/SUCH/DIR/MURMURIX.DTA"), missing.text);
    const std::string denied = "/proc/1/environ";
    if (const int fd = ::open(denied.c_str(), O_RDWR); fd >= 0 || errno != EACCES) {
        if (fd >= 0) ::close(fd);
        return;  // a system that lets this process open it: the missing folder is the case
    }
    const OpenResult got = openAs(denied, OpenMode::ReadWrite);
    EXPECT_EQ(75, got.code) << got.text;
    EXPECT_NE(std::string::npos, got.text.find("cannot open " + denied + ": Permission denied"))
        << got.text;
}

// Under a file-size limit (with SIGXFSZ ignored, as the program has it) a line that does not
// fit is not left half-written, and what was there stays.
TEST(SharedFileOpen, AnAppendThatDoesNotFitLeavesNothingBehind) {
    test::TempDir dir;
    const std::string path = dir.file("LOG");
    const std::string before(1000, 'a');
    dir.write("LOG", before);
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        rlimit limit{1024, 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
        int code = 0;
        try {
            SharedFile f;
            f.Open(path, OpenMode::AppendCreate);
            f.AppendWhole(std::string(20, 'b'));  // fits
            try {
                f.AppendWhole(std::string(100, 'c'));  // 4 bytes of it would fit
                code = 2;
            } catch (const RunError& e) {
                code = (e.code == kErrFileAccess && e.osError == EFBIG) ? 0 : 3;
            }
        } catch (...) {
            code = 4;
        }
        _exit(code);
    }
    int status = 0;
    ASSERT_EQ(child, ::waitpid(child, &status, 0));
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(0, WEXITSTATUS(status));
    EXPECT_EQ(before + std::string(20, 'b'), dir.read("LOG"));
}

}  // namespace
}  // namespace mx
