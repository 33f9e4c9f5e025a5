/*
 * Checks how a BBS door reads the drop file that the board leaves for it. The plain tests pass
 * vectors of lines to ParseDropFile, ParseDoor32 and DropFileKindOf without touching the disk; the
 * DropFileTest cases write files into a temporary directory and read them back through
 * ReadDropFile, LoadDropFile and ReadUserInfo. Both layers start from the valid lines of doorSys()
 * and door32(), usually with one line changed or the tail cut off. Line numbers in the tables and
 * messages count from 1, so the vectors are indexed with line - 1.
 */
#include "files/drop_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "ground/errors.h"
#include "startup/start_files.h"
#include "support/corrupt_inputs.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

using test::JoinedLines;

// A 52-line DOOR.SYS as boards write it; line 36 holds the alias.
std::vector<std::string> doorSys(size_t count = 52) {
    std::vector<std::string> lines = {"COM2:",
                                      "19200",
                                      "8",
                                      "3",
                                      "38400",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "Y",
                                      "John Smith",
                                      "Springfield, IL",
                                      "555-0100",
                                      "555-0101",
                                      "SECRET",
                                      "30",
                                      "12",
                                      "01-02-2024",
                                      "5400",
                                      "45",
                                      "GR",
                                      "23",
                                      "Y",
                                      "1,2,3",
                                      "7",
                                      "12-31-2030",
                                      "4",
                                      "N",
                                      "0",
                                      "0",
                                      "2048",
                                      "12"};
    while (lines.size() < 52) lines.push_back("");
    lines[35] = "Blue Knight";
    // Cutting comes last, so a count of 35 or less takes the alias away again, which the alias
    // test relies on.
    lines.resize(count);
    return lines;
}

TEST(ParseDropFile, ValuesOfAFullFile) {
    DropValues d = ParseDropFile(doorSys(), "DOOR.SYS");
    EXPECT_EQ(2, d.ComPort);
    EXPECT_EQ(19200, d.ConnectBaud);
    EXPECT_EQ(8, d.DataBits);
    EXPECT_EQ(3, d.NodeNumber);
    EXPECT_EQ(38400, d.PortBaud);
    // Names come back filled with blanks to 25 characters: the 10 of "John Smith" are followed by
    // 15 blanks, so the bare text would not compare equal.
    EXPECT_EQ(PadTo("John Smith", 25), d.CallerName);
    EXPECT_EQ(45, d.MinutesLeft);
    EXPECT_EQ(1, d.GraphicsMode);
    EXPECT_EQ(23, d.PageLength);
    EXPECT_EQ(PadTo("Blue Knight", 25), d.DropAlias);
}

TEST(ParseDropFile, LineRules) {
    struct Case {
        size_t line;
        std::string text;
        // A pointer to member lets one table check different fields; it binds to int16_t fields
        // alone, so a field of another type needs its own check.
        int16_t DropValues::*field;
        int want;
    };
    const Case cases[] = {
        {1, "COM1:", &DropValues::ComPort, 1},
        {1, "COM1", &DropValues::ComPort, 1},   // no colon
        {1, "COM0:", &DropValues::ComPort, 0},  // a local caller
        {1, "COM", &DropValues::ComPort, 0},
        {1, "LOCAL", &DropValues::ComPort, 0},
        {20, "gr", &DropValues::GraphicsMode, 1},
        {20, " GR ", &DropValues::GraphicsMode, 1},
        {20, "NG", &DropValues::GraphicsMode, 0},
        {20, "7e", &DropValues::GraphicsMode, -1},
        {21, "100", &DropValues::PageLength, 10},  // the first two characters only
        {21, " 24 ", &DropValues::PageLength, 24},
        {21, "8", &DropValues::PageLength, 8},
        {21, "", &DropValues::PageLength, 0},
        {4, " 12 ", &DropValues::NodeNumber, 12},
        {4, "-1", &DropValues::NodeNumber, -1},
        {3, "7 bits", &DropValues::DataBits, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
        std::vector<std::string> lines = doorSys();
        lines[c.line - 1] = c.text;
        EXPECT_EQ(c.want, ParseDropFile(lines, "DOOR.SYS").*c.field);
    }
    std::vector<std::string> lines = doorSys();
    lines[18] = "45 minutes";
    // This alias has 36 characters. The cut keeps 25 of them, the last being the blank after
    // "Than", so no padding is added.
    lines[35] = "An Alias Far Longer Than Twenty-Five";
    DropValues d = ParseDropFile(lines, "DOOR.SYS");
    EXPECT_EQ(45, d.MinutesLeft);
    EXPECT_EQ("An Alias Far Longer Than ", d.DropAlias);
}

TEST(ParseDropFile, AliasOnlyFromALongEnoughFile) {
    std::vector<std::string> padded = doorSys(31);
    padded.resize(45, "   ");  // a board that pads with blank lines after line 31
    struct Case {
        std::vector<std::string> lines;
        std::string alias;
    };
    const Case cases[] = {
        {doorSys(31), ""},
        {doorSys(35), ""},  // ends before line 36
        {doorSys(36), PadTo("Blue Knight", 25)},
        {doorSys(52), PadTo("Blue Knight", 25)},
        {padded, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines.size());
        DropValues d = ParseDropFile(c.lines, "DOOR.SYS");
        EXPECT_EQ(c.alias, d.DropAlias);
        EXPECT_EQ(45, d.MinutesLeft);
    }
}

TEST(ParseDropFile, ShortFilesAndOverflowNameTheLine) {
    // Each row gives the number of lines kept, the line to replace (0 for none), its new text, the
    // error code and the message or a part of it. 70000 is too large for a 16-bit node number;
    // 3000000000 and -2147483649 lie outside even the 32-bit range.
    test::ExpectLineFaults(
        doorSys(),
        {
            {18, 0, "", kErrInputPastEnd,
             "DOOR.SYS: line 19 (minutes left) is missing; the file has 18 lines"},
            {30, 0, "", kErrInputPastEnd,
             "DOOR.SYS: line 31 (a number) is missing; the file has 30 lines"},
            {1, 0, "", kErrInputPastEnd, "line 2 (connect rate) is missing; the file has 1 line"},
            {52, 4, "70000", kErrOverflow,
             "DOOR.SYS: line 4 (node number) holds \"70000\", which does not fit -32768 to 32767"},
            {52, 19, "3000000000", kErrOverflow, "line 19 (minutes left) holds \"3000000000\""},
            {52, 28, std::string(300, '9'), kErrOverflow,
             "line 28 (a number)"},  // unused, still typed
            {52, 2, "-2147483649", kErrOverflow, "line 2 (connect rate)"},
        },
        [](const std::vector<std::string>& lines) { ParseDropFile(lines, "DOOR.SYS"); });
}

// A DOOR32.SYS as Linux boards write it: a telnet caller on socket 7, ANSI, node 2.
std::vector<std::string> door32(size_t count = 11) {
    std::vector<std::string> lines = {
        "2", "7", "115200", "Mystic BBS v1.12", "42", "Ann Smith", "Annie", "20", "55", "1", "2"};
    lines.resize(count);
    return lines;
}

TEST(ParseDoor32, ValuesAndDefaults) {
    const DropValues d = ParseDoor32(door32(), "door32.sys");
    EXPECT_EQ(2, d.CommType);
    EXPECT_EQ(7, d.SocketHandle);
    EXPECT_EQ(1, d.ComPort);  // a remote caller
    // One line holds the rate, so 115200 fills both fields. No line gives data bits, hence the
    // fixed 8.
    EXPECT_EQ(115200, d.ConnectBaud);
    EXPECT_EQ(115200, d.PortBaud);
    EXPECT_EQ(8, d.DataBits);
    EXPECT_EQ(PadTo("Ann Smith", 25), d.CallerName);
    EXPECT_EQ(PadTo("Annie", 25), d.DropAlias);
    EXPECT_EQ(55, d.MinutesLeft);
    EXPECT_EQ(1, d.GraphicsMode);
    EXPECT_EQ(2, d.NodeNumber);
    EXPECT_FALSE(d.PageLengthGiven);  // the caller's rows are the page

    struct Case {
        size_t line;
        std::string text;
        int16_t commType, comPort, graphics;
        int32_t handle;
    };
    const Case cases[] = {
        {1, "0", 0, 0, 1, -1},    // a local caller
        {1, " 1 ", 1, 1, 1, -1},  // a serial line: MXPORT names the device
        {10, "0", 2, 1, 0, 7},    // ASCII: no colour
        {10, "2", 2, 1, 1, 7},    // Avatar, RIP and more: ANSI colour
        {10, "4", 2, 1, 1, 7},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        std::vector<std::string> lines = door32();
        lines[c.line - 1] = c.text;
        const DropValues v = ParseDoor32(lines, "DOOR32.SYS");
        EXPECT_EQ(c.commType, v.CommType);
        EXPECT_EQ(c.comPort, v.ComPort);
        EXPECT_EQ(c.graphics, v.GraphicsMode);
        EXPECT_EQ(c.handle, v.SocketHandle);
    }
    std::vector<std::string> blankAlias = door32(20);  // lines past 11 are not read
    blankAlias[6] = "  ";
    EXPECT_EQ("", ParseDoor32(blankAlias, "DOOR32.SYS").DropAlias);
}

TEST(ParseDoor32, ShortFilesAndBadValuesNameTheLine) {
    test::ExpectLineFaults(
        door32(),
        {
            {8, 0, "", kErrInputPastEnd,
             "DOOR32.SYS: line 9 (minutes left) is missing; the file has 8 lines"},
            {0, 0, "", kErrInputPastEnd, "line 1 (comm type) is missing; the file has 0 lines"},
            {11, 1, "3", kErrOverflow,
             "DOOR32.SYS: line 1 (comm type) holds \"3\", which does not fit 0 to 2"},
            {11, 11, "40000", kErrOverflow, "line 11 (node number) holds \"40000\""},
            {11, 2, "99999999999", kErrOverflow, "line 2 (comm port or socket handle)"},
        },
        [](const std::vector<std::string>& lines) { ParseDoor32(lines, "DOOR32.SYS"); });
}

TEST(DropFileKind, ByContentWherePlainElseByName) {
    struct Case {
        const char* name;
        std::vector<std::string> lines;
        DropFileKind kind;
    };
    // Rows that pair one format's name with the other's lines show that the content goes first.
    // Without lines the name decides, and a name that says nothing, such as "drop", falls back to
    // DoorSys.
    const Case cases[] = {
        {"door32.sys", door32(), DropFileKind::Door32},
        {"/srv/bbs/node1/DOOR.SYS", doorSys(), DropFileKind::DoorSys},
        {"/tmp/drop.txt", door32(), DropFileKind::Door32},    // the content says it
        {"/tmp/drop.txt", doorSys(), DropFileKind::DoorSys},  // "COM2:"
        {"Door32.Sys", doorSys(), DropFileKind::DoorSys},     // a DOOR.SYS, whatever its name
        {"DOOR.SYS", door32(), DropFileKind::Door32},
        {"DOOR32.SYS", {}, DropFileKind::Door32},  // nothing to tell by: the name
        {"drop", {}, DropFileKind::DoorSys},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.kind, DropFileKindOf(c.name, c.lines));
    }
}

// The drop files live in the current directory: each test runs in its own.
class DropFileTest : public ::testing::Test {
protected:
    DropFileTest() : s(platform) {
        // With a null buffer glibc's getcwd allocates one of the needed size; the destructor frees
        // it.
        saved = getcwd(nullptr, 0);
        EXPECT_EQ(0, chdir(dir.path().c_str()));
    }
    ~DropFileTest() override {
        // Go back before the members are destroyed, so the process does not stand in dir while dir
        // goes away; saved is freed after its last use.
        EXPECT_EQ(0, chdir(saved));
        free(saved);
    }
    bool printed(const std::string& text) {
        return platform.model.Text().find(text) != std::string::npos;
    }
    // The order matters: s is built from platform, so platform must stand above it. Members are
    // destroyed in reverse, which takes s down before the platform it was given.
    test::TempDir dir;
    test::FakePlatform platform;
    Session s;
    char* saved = nullptr;
};

TEST_F(DropFileTest, ReadsLinuxBoardFiles) {
    for (const std::string& bytes : {JoinedLines(doorSys(), "\r\n"), JoinedLines(doorSys(31), "\n"),
                                     JoinedLines(doorSys(40), "\r")}) {
        dir.write("door.sys", bytes);  // found whatever the case of its name
        ReadDropFile(s);
        EXPECT_EQ(2, s.drop.ComPort);
        EXPECT_EQ(PadTo("John Smith", 25), s.drop.CallerName);
        EXPECT_EQ(45, s.drop.MinutesLeft);
        EXPECT_EQ(23, s.drop.PageLength);
    }
    EXPECT_TRUE(printed("Opening door.sys..."));  // and named as it is
}

TEST_F(DropFileTest, MissingDoorSysEndsAfterOneSecond) {
    // A PC timer makes about 18.2 ticks a second, so 18 ticks stand for the one second waited. A
    // missing file ends in ProgramExit after a message on the screen, not in the RunError that a
    // bad line raises.
    uint32_t before = platform.fakeClock().ticks;
    EXPECT_THROW(ReadDropFile(s), ProgramExit);
    EXPECT_GE(ElapsedTicks(platform.fakeClock().ticks, before), 18);
    EXPECT_TRUE(printed("Opening DOOR.SYS...\nError: File Not Found."));
}

// A value that is no number is named (file, line, value), never read as 0: a node "abc" would
// be node 0, minutes left "lots" a visit whose time is used up.
TEST(ParseDropFile, ALineThatHoldsNoNumberIsNamed) {
    struct Case {
        bool door32;
        size_t line;
        std::string text, message;
    };
    // The escape character comes back as "?" in the message, so this text cannot act on the
    // terminal that shows the error. An empty line is worded "is empty" instead of being quoted.
    const Case cases[] = {
        {false, 4, "abc", "DOOR.SYS: line 4 (node number) holds \"abc\", which is not a number"},
        {false, 19, "lots",
         "DOOR.SYS: line 19 (minutes left) holds \"lots\", which is not a number"},
        {false, 2, "", "DOOR.SYS: line 2 (connect rate) is empty, which is not a number"},
        {false, 19, "\x1b[2J",
         "DOOR.SYS: line 19 (minutes left) holds \"?[2J\", which is not a number"},
        {true, 9, "lots",
         "door32.sys: line 9 (minutes left) holds \"lots\", which is not a number"},
        {true, 11, "abc", "door32.sys: line 11 (node number) holds \"abc\", which is not a number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        std::vector<std::string> lines = c.door32 ? door32() : doorSys();
        lines[c.line - 1] = c.text;
        try {
            if (c.door32)
                ParseDoor32(lines, "door32.sys");
            else
                ParseDropFile(lines, "DOOR.SYS");
            // Reached only when the parser did not throw. ADD_FAILURE records this and lets the
            // remaining cases run, where FAIL would leave the test.
            ADD_FAILURE() << "read without an error";
        } catch (const RunError& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
    // A line whose value is thrown away may be blank, as boards leave it.
    std::vector<std::string> lines = doorSys();
    lines[15] = "";
    EXPECT_NO_THROW(ParseDropFile(lines, "DOOR.SYS"));
}

TEST_F(DropFileTest, TruncatedAndGarbageFiles) {
    const std::string valid = JoinedLines(doorSys(), "\r\n");
    const test::CorruptInputOptions options{
        .cutStep = 3, .seed = 11, .randomSizeBelow = 600, .lineEndOneIn = 9};
    for (const std::string& bytes : test::CorruptInputs(valid, options)) {
        dir.write("DOOR.SYS", bytes);
        // Damaged input may end in two ways: values are read and the names stay within 25
        // characters, or a RunError with one of three codes is thrown. An exception that is not a
        // RunError leaves the loop and fails the test.
        try {
            ReadDropFile(s);
            EXPECT_LE(s.drop.CallerName.size(), 25u);
            EXPECT_LE(s.drop.DropAlias.size(), 25u);
        } catch (const RunError& e) {
            EXPECT_TRUE(e.code == kErrInputPastEnd || e.code == kErrOverflow ||
                        e.code == kErrBadSource)
                << e.what();
            EXPECT_EQ(0u, std::string(e.what()).find("DOOR.SYS: line ")) << e.what();
        }
    }
}

TEST_F(DropFileTest, TruncatedAndGarbageDoor32Files) {
    const test::CorruptInputOptions options{.cutStep = 1, .seed = 13, .randomSizeBelow = 200};
    for (const std::string& bytes : test::CorruptInputs(JoinedLines(door32(), "\n"), options)) {
        dir.write("door32.sys", bytes);
        try {
            const DropValues d = LoadDropFile(dir.file("door32.sys"));
            EXPECT_LE(d.CallerName.size(), 25u);
            EXPECT_LE(d.DropAlias.size(), 25u);
            // Since the content decides the format, damaged lines may be read as a DOOR.SYS, which
            // leaves CommType at -1; a DOOR32.SYS gives 0 to 2.
            EXPECT_TRUE(d.CommType == -1 || (d.CommType >= 0 && d.CommType <= 2));
        } catch (const RunError& e) {
            EXPECT_TRUE(e.code == kErrInputPastEnd || e.code == kErrOverflow ||
                        e.code == kErrBadSource)
                << e.what();
            EXPECT_NE(std::string::npos, std::string(e.what()).find(": line ")) << e.what();
        }
    }
}

TEST_F(DropFileTest, TheDropFileWhereverTheBoardPutsIt) {
    // The current directory holds a DOOR.SYS; another holds the board's door32.sys and its
    // USERINFO.DAT.
    dir.write("DOOR.SYS", JoinedLines(doorSys(), "\r\n"));
    dir.write("node2/door32.sys", JoinedLines(door32(), "\n"));
    // 18 lines are the fewest that ReadUserInfo accepts as valid, so UserInfoValid is 1 when this
    // file is found.
    dir.write("node2/userinfo.dat", JoinedLines(std::vector<std::string>(18, "x"), "\n"));
    struct Case {
        std::string option;
        int16_t node, optionNode;
        int userInfo;
        std::string opening;
    };
    // The option may name a directory or the file itself; a trailing slash is not doubled in the
    // message. userInfo is 1 just in the node2 rows, as USERINFO.DAT is looked for beside the drop
    // file. An optionNode of 0 leaves the file's own node in force, 3 or 2.
    const Case cases[] = {
        {"", 3, 0, 0, "Opening DOOR.SYS..."},
        {dir.file("node2"), 2, 0, 1, "Opening " + dir.file("node2") + "/door32.sys..."},
        {dir.file("node2/"), 4, 4, 1, "Opening " + dir.file("node2") + "/door32.sys..."},
        {dir.file("node2/door32.sys"), 9, 9, 1, "Opening " + dir.file("node2/door32.sys") + "..."},
        {dir.file("DOOR.SYS"), 3, 0, 0, "Opening " + dir.file("DOOR.SYS") + "..."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.option);
        test::FakePlatform p;
        Session fresh(p);
        fresh.options.DropFile = c.option;
        fresh.options.Node = c.optionNode;
        ReadDropFile(fresh);
        ReadUserInfo(fresh);
        EXPECT_EQ(c.node, fresh.drop.NodeNumber);  // --node wins over the file
        EXPECT_EQ(c.userInfo, fresh.drop.UserInfoValid);
        EXPECT_NE(std::string::npos, p.model.Text().find(c.opening)) << p.model.Text();
    }
}

TEST_F(DropFileTest, OfTwoInOneDirectoryTheNewerIsRead) {
    dir.write("DOOR.SYS", JoinedLines(doorSys(), "\r\n"));
    dir.write("DOOR32.SYS", JoinedLines(door32(), "\r\n"));
    // The files are written moments apart, so the test sets their times itself. utimensat takes
    // the access time first and the modification time second; both get the same value.
    const auto setTime = [&](const char* name, time_t when) {
        const timespec times[2] = {{when, 0}, {when, 0}};
        ASSERT_EQ(0, utimensat(AT_FDCWD, dir.file(name).c_str(), times, 0));
    };
    setTime("DOOR.SYS", 1000);
    setTime("DOOR32.SYS", 1000);  // written together: DOOR32.SYS, which carries the socket
    ReadDropFile(s);
    EXPECT_EQ(2, s.drop.CommType);
    setTime("DOOR.SYS", 2000);  // a DOOR32.SYS left over from an earlier door
    ReadDropFile(s);
    EXPECT_EQ(-1, s.drop.CommType);
    EXPECT_EQ(3, s.board.Node);
}

TEST_F(DropFileTest, TestValuesOfTheInitSwitch) {
    MakeTestDropFile(s);
    EXPECT_TRUE(printed("Opening DUMMY DOOR.SYS..."));
    EXPECT_EQ(0, s.drop.ComPort);
    EXPECT_EQ(38400, s.drop.ConnectBaud);
    EXPECT_EQ(8, s.drop.DataBits);
    EXPECT_EQ(1, s.board.Node);
    EXPECT_EQ(1, s.drop.PortBaud);
    EXPECT_EQ(60, s.drop.MinutesLeft);
    EXPECT_EQ(1, s.drop.GraphicsMode);
    EXPECT_EQ(24, s.drop.PageLength);
    EXPECT_EQ("", s.drop.DropAlias);
    // Comparing the name with its own upper-case form demands capitals without tying the test to a
    // certain name.
    EXPECT_EQ(TrimUpper(s.drop.CallerName), Trim(s.drop.CallerName));
    EXPECT_FALSE(Trim(s.drop.CallerName).empty());
}

TEST_F(DropFileTest, UserInfo) {
    ReadUserInfo(s);  // missing: nothing read, nothing printed
    EXPECT_EQ(0, s.drop.UserInfoValid);
    EXPECT_FALSE(printed("USERINFO.DAT"));

    struct Case {
        size_t lines;
        int valid;
    };
    for (const Case c : {Case{17, 0}, Case{18, 1}, Case{25, 1}}) {
        SCOPED_TRACE(c.lines);
        std::vector<std::string> lines;
        for (size_t i = 1; i <= c.lines; ++i) lines.push_back("info " + std::to_string(i));
        const std::string bytes = JoinedLines(lines, "\n");
        dir.write("USERINFO.DAT", bytes);
        Session fresh(platform);
        ReadUserInfo(fresh);
        EXPECT_EQ(c.valid, fresh.drop.UserInfoValid);
        // Lines are kept even when the file is too short to be valid: 17 lines give UserInfoValid
        // 0, yet the first is stored and the slot for the 18th stays empty.
        EXPECT_EQ("info 1", fresh.drop.UserInfoLines[0]);
        EXPECT_EQ(c.lines >= 18 ? "info 18" : "", fresh.drop.UserInfoLines[17]);
        EXPECT_EQ(bytes, dir.read("USERINFO.DAT"));  // never written back
    }
    EXPECT_TRUE(printed("Opening USERINFO.DAT..."));
}

}  // namespace
}  // namespace mx
