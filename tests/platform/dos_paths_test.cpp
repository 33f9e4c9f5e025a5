// Where a configured path is on disk: as written where it exists so, else without regard to
// case; the real path is what every lookup and every message names.
#include "platform/dos_paths.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <functional>
#include <string>

#include "ground/errors.h"
#include "platform/dos_files.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

// MXDRIVE_<letter> for the length of a test.
class DriveMapping {
public:
    DriveMapping(const char* variable, const std::string& root) : variable_(variable) {
        ::setenv(variable_, root.c_str(), 1);
    }
    ~DriveMapping() { ::unsetenv(variable_); }

private:
    const char* variable_;
};

// The text of the RunError a lookup throws, with its code; code 0 when it throws none.
struct Failure {
    int code = 0;
    std::string text;
};
Failure failureOf(const std::function<void()>& lookup) {
    try {
        lookup();
    } catch (const RunError& e) {
        return {e.code, e.what()};
    }
    return {};
}

TEST(ResolvePath, AsWrittenInAnotherCaseMissingAndDosStyle) {
    test::TempDir dir;
    dir.write("Bbs/Data/murmurix.dat", "texts");
    dir.write("Bbs/RAM/MURMURIX.DTA", "nodes");
    fs::create_directories(dir.file("Bbs/both"));
    fs::create_directories(dir.file("Bbs/BOTH"));
    const std::string base = dir.path();
    const DriveMapping drive("MXDRIVE_Q", base + "/Bbs/");
    ::unsetenv("MXDRIVE_Z");

    struct Case {
        std::string written, want;
    };
    const Case cases[] = {
        {base + "/Bbs/RAM/MURMURIX.DTA", base + "/Bbs/RAM/MURMURIX.DTA"},
        // A directory and a name in another case.
        {base + "/BBS/DATA/MURMURIX.DAT", base + "/Bbs/Data/murmurix.dat"},
        // Only the component that is not there as written is matched in another case.
        {base + "/Bbs/both/X", base + "/Bbs/both/X"},
        {base + "/Bbs/BOTH/X", base + "/Bbs/BOTH/X"},
        // A missing file keeps its name, a missing directory the rest of the path, as written.
        {base + "/bbs/data/MURMURIX.LST", base + "/Bbs/Data/MURMURIX.LST"},
        {base + "/BBS/NOWHERE/Deeper/F.DAT", base + "/Bbs/NOWHERE/Deeper/F.DAT"},
        // DOS-style: the drive letter mapped, backslashes, blanks and doubled separators.
        {"q:\\data\\MURMURIX.DAT", base + "/Bbs/Data/murmurix.dat"},
        {"  Q:\\\\ram//MURMURIX.DTA  ", base + "/Bbs/RAM/MURMURIX.DTA"},
        {"Q:DATA\\MURMURIX.DAT", base + "/Bbs/Data/murmurix.dat"},
        {"Q:\\RAM\\", base + "/Bbs/RAM/"},  // a trailing separator is kept
        {"Q:\\", base + "/Bbs/"},
        // An unmapped drive letter is the root.
        {"z:" + base + "\\BBS\\ram\\murmurix.dta", base + "/Bbs/RAM/MURMURIX.DTA"},
        {"", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        EXPECT_EQ(c.want, ResolvePath(c.written));
        EXPECT_EQ(c.want, ResolvePath(c.written));  // the same again from the directories kept
    }
}

// A directory found once is kept; after it is renamed, no lookup answers with the old name.
TEST(ResolvePath, ARenamedDirectoryIsFoundAnewByEveryLookup) {
    test::TempDir dir;
    dir.write("Data/MURMURIX.DAT", "line one\r\n");
    const std::string written = dir.path() + "/DATA/MURMURIX.DAT";
    const std::string pattern = dir.path() + "/DATA/*.DAT";
    const char* names[] = {"Data", "data", "dATA"};
    int current = 0;
    // Each lookup is made once through the directory as it was kept, once after a rename.
    auto renamed = [&] {
        EXPECT_EQ(dir.file(names[current]) + "/MURMURIX.DAT", ResolvePath(written));
        const int next = (current + 1) % 3;
        fs::rename(dir.file(names[current]), dir.file(names[next]));
        current = next;
        return dir.file(names[current]) + "/MURMURIX.DAT";
    };

    const std::string afterResolve = renamed();
    EXPECT_EQ(afterResolve, ResolvePath(written));
    const std::string afterOpen = renamed();
    SharedFile f;
    f.Open(written, OpenMode::ReadWrite);
    EXPECT_EQ(afterOpen, f.Path());
    f.Close();
    const std::string afterRead = renamed();
    LineReader reader(written);
    EXPECT_EQ(afterRead, reader.Path());
    EXPECT_EQ("line one", reader.ReadLine());
    renamed();
    EXPECT_TRUE(FileExists(written));
    renamed();
    FileSearch search;
    EXPECT_EQ("MURMURIX.DAT", search.FindFile(pattern));

    // Renamed to another name altogether: the message names what exists and the rest as written.
    EXPECT_EQ(dir.file(names[current]) + "/MURMURIX.DAT", ResolvePath(written));
    fs::rename(dir.file(names[current]), dir.file("Old"));
    const Failure gone = failureOf([&] { f.Open(written, OpenMode::ReadWriteCreate); });
    EXPECT_EQ(kErrFileNotFound, gone.code);
    EXPECT_EQ("file not found: " + written, gone.text);
    EXPECT_FALSE(FileExists(written));
    EXPECT_EQ("", search.FindFile(pattern));
    // And one made as written is used as written.
    fs::create_directory(dir.file("DATA"));
    f.Open(written, OpenMode::ReadWriteCreate);
    EXPECT_EQ(written, f.Path());
}

TEST(SharedFileOpen, ANameInAnotherCaseIsTheSameFileAndMessagesNameTheRealPath) {
    test::TempDir dir;
    dir.write("Ram/murmurix.dta", "nodes");
    const std::string ram = dir.path() + "/RAM/";
    SharedFile f;
    for (OpenMode mode :
         {OpenMode::Read, OpenMode::ReadWrite, OpenMode::ReadWriteCreate, OpenMode::AppendCreate}) {
        f.Open(ram + "MURMURIX.DTA", mode);
        EXPECT_EQ(dir.file("Ram/murmurix.dta"), f.Path());
        EXPECT_EQ(5, f.Length());
    }
    EXPECT_FALSE(fs::exists(dir.file("Ram/MURMURIX.DTA")));  // no second file beside it
    // A new file is made as written, in the real directory.
    f.Open(ram + "MURMURIX.MSG", OpenMode::ReadWriteCreate);
    EXPECT_EQ(dir.file("Ram/MURMURIX.MSG"), f.Path());
    EXPECT_TRUE(fs::exists(dir.file("Ram/MURMURIX.MSG")));

    struct Case {
        std::string written, says;
        std::function<void(const std::string&)> lookup;
    };
    const auto open = [&](const std::string& path) { f.Open(path, OpenMode::Read); };
    const auto read = [](const std::string& path) { LineReader reader(path); };
    const Case cases[] = {
        {ram + "MURMURIX.RMS", "file not found: " + dir.file("Ram/MURMURIX.RMS"), open},
        {ram + "MURMURIX.RMS", "file not found: " + dir.file("Ram/MURMURIX.RMS"), read},
        {dir.path() + "/NOWHERE/MURMURIX.DAT",
         "file not found: " + dir.path() + "/NOWHERE/MURMURIX.DAT", open},
        {dir.path() + "/ram/Gone/X.LST", "file not found: " + dir.file("Ram/Gone/X.LST"), read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const Failure got = failureOf([&] { c.lookup(c.written); });
        EXPECT_EQ(kErrFileNotFound, got.code);
        EXPECT_EQ(c.says, got.text);
    }
}

TEST(FileSearch, NamesAndPatternsFindOrdinaryFilesInAnyCase) {
    test::TempDir dir;
    dir.write("Data/welcome.bbs", "hello");
    dir.write("Data/HELP.BBS", "help");
    dir.write("Data/notes.txt", "notes");
    fs::create_directories(dir.file("Data/DIR.BBS"));
    fs::create_symlink(dir.file("Data/welcome.bbs"), dir.file("Data/Link.bbs"));
    fs::create_symlink(dir.file("Data/nowhere"), dir.file("Data/GONE.BBS"));
    const std::string data = dir.path() + "/DATA/";
    const DriveMapping drive("MXDRIVE_Q", dir.path());

    FileSearch search;
    for (const std::string& pattern : {data + "*.BBS", std::string("q:\\data\\*.bbs")}) {
        SCOPED_TRACE(pattern);
        EXPECT_EQ("HELP.BBS", search.FindFile(pattern));
        EXPECT_EQ("LINK.BBS", search.FindFile(""));  // a link counts as what it points to
        EXPECT_EQ("WELCOME.BBS", search.FindFile(""));
        EXPECT_EQ("", search.FindFile(""));
    }
    EXPECT_EQ("HELP.BBS", search.FindFile(data + "*.*"));
    EXPECT_EQ("WELCOME.BBS", search.FindFile(data + "WELCOME.BBS"));
    EXPECT_EQ("", search.FindFile(""));

    struct Case {
        std::string path;
        bool exists;
    };
    const Case cases[] = {
        {data + "WELCOME.BBS", true},
        {data + "welcome.bbs", true},
        {"Q:\\DATA\\NOTES.TXT", true},
        {data + "DIR.BBS", false},   // a directory is no file
        {data + "GONE.BBS", false},  // nor is a dangling link
        {data + "MISSING.BBS", false},
        {data + "*.BBS", false},
        {data, false},
        {dir.path() + "/NOWHERE/HELP.BBS", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(c.exists, FileExists(c.path));
    }
}

}  // namespace
}  // namespace mx
