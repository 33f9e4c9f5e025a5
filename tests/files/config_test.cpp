/*
 * Checks how the lines of MURMURIX.CFG become a Config. ParseConfig works on lines in memory, so
 * its tests take validLines() and change a line or cut the list short. ConfigPath, which stores a
 * directory in a fixed field, is tried together with DirPrefix, which closes it for use.
 * ReadConfig runs against a file in a temporary directory, with a session on a fake platform whose
 * screen and clock the tests read. Bad contents must end in a numbered error naming the line, a
 * missing file in ProgramExit.
 */
#include "files/config.h"

#include <gtest/gtest.h>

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

std::vector<std::string> validLines() {
    return {"C:\\RAM", "8",  "4096", "120", "600", "C:\\DATA\\", "c:\\board", "ON",  "100",
            "NONE",    "ON", "30",   "ON",  "ON",  "OFF",        "ON",        "OFF", "OFF",
            "OFF",     "10", "OFF",  "0",   "0",   "0",          "0"};
}

// Each case replaces one line of a valid file and reads one field through a pointer to member. A
// number line takes the number it starts with, ignores words after it and gives 0 where there is
// none. Halves round away from zero: 49.5 gives 50 and -2.5 gives -3.
TEST(ParseConfig, LineRules) {
    struct Case {
        size_t line;
        std::string text;
        int16_t Config::*field;
        int16_t want;
    };
    const Case cases[] = {
        {8, "", &Config::CussBuffer, 1},  // on unless it says OFF
        {8, " off ", &Config::CussBuffer, 0},
        {11, "no", &Config::StatusLine, 1},
        {15, "", &Config::UseFOSSIL, 0},  // off unless it says ON
        {15, "on", &Config::UseFOSSIL, 1},
        {19, "YES", &Config::UseAlias, 0},
        {10, "xon/xoff", &Config::HandShaking, 1},
        {10, "RTS", &Config::HandShaking, 2},  // not in the list: CTS/RTS
        {10, " none", &Config::HandShaking, 0},
        {10, "Both", &Config::HandShaking, 3},
        {12, "OFF", &Config::MaxGiveTime, -1},
        {12, "0", &Config::MaxGiveTime, 0},
        {12, "15 minutes", &Config::MaxGiveTime, 15},
        {2, "  12 nodes", &Config::MaxNodes, 12},
        {2, "nodes", &Config::MaxNodes, 0},
        {9, "49.5", &Config::TimePercent, 50},  // rounded to nearest
        {9, "-2.5", &Config::TimePercent, -3},
        {3, "+7", &Config::MaxMsg, 7},
        {2, "32767", &Config::MaxNodes, 32767},
        {2, "-32768", &Config::MaxNodes, -32768},
        {4, "1800", &Config::SimpleTimeOut, 1800},
        {5, "\xff\x01\x80", &Config::ComplexTimeOut, 0},
        {20, "", &Config::RecentLines, 10},  // left blank, as a reserved line may be
        {20, "   ", &Config::RecentLines, 10},
        {20, "0", &Config::RecentLines, 0},  // off
        {20, "25 lines", &Config::RecentLines, 25},
        {20, "-4", &Config::RecentLines, 0},
        {20, "none", &Config::RecentLines, 0},  // no number: 0, as on every number line
        {21, "", &Config::NeutralPronouns, 0},  // off unless it says ON
        {21, "0", &Config::NeutralPronouns, 0},
        {21, " on", &Config::NeutralPronouns, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("line " + std::to_string(c.line) + " \"" + c.text + "\"");
        std::vector<std::string> lines = validLines();
        // Cases count lines from 1, the vector from 0.
        lines[c.line - 1] = c.text;
        EXPECT_EQ(c.want, ParseConfig(lines, "MURMURIX.CFG").*c.field);
    }
}

TEST(ParseConfig, AllFieldsOfAValidFile) {
    Config cfg = ParseConfig(validLines(), "MURMURIX.CFG");
    EXPECT_EQ("C:\\RAM\\", DirPrefix(cfg.RamPath));
    EXPECT_EQ("C:\\DATA\\", DirPrefix(cfg.DataPath));
    EXPECT_EQ("c:\\board\\", DirPrefix(cfg.MXPath));  // as written
    EXPECT_EQ(64u, cfg.RamPath.size());
    EXPECT_EQ(8, cfg.MaxNodes);
    EXPECT_EQ(4096, cfg.MaxMsg);
    EXPECT_EQ(120, cfg.SimpleTimeOut);
    EXPECT_EQ(600, cfg.ComplexTimeOut);
    EXPECT_EQ(1, cfg.CussBuffer);
    EXPECT_EQ(100, cfg.TimePercent);
    EXPECT_EQ(0, cfg.HandShaking);
    EXPECT_EQ(1, cfg.StatusLine);
    EXPECT_EQ(30, cfg.MaxGiveTime);
    EXPECT_EQ(1, cfg.FileLocking);
    EXPECT_EQ(1, cfg.FileLogging);
    EXPECT_EQ(0, cfg.UseFOSSIL);
    EXPECT_EQ(1, cfg.GenderColor);
    EXPECT_EQ(0, cfg.DVSupport);
    EXPECT_EQ(0, cfg.HideReals);
    EXPECT_EQ(0, cfg.UseAlias);
    EXPECT_EQ(10, cfg.RecentLines);
    EXPECT_EQ(0, cfg.NeutralPronouns);
}

TEST(ConfigPath, ClosingBackslashAndWidth) {
    const std::string full64(64, 'A');
    struct Case {
        std::string line;
        std::string want;
    };
    // The line with BCD is 67 characters long: it is cut to 64, and the closing backslash then
    // makes a prefix of 65.
    const Case cases[] = {
        {"D:\\RAM", "D:\\RAM\\"},
        {"c:\\ram\\", "c:\\ram\\"},  // already closed: no second backslash
        {"", "\\"},                  // the root of the current drive
        {"  c:\\X  ", "c:\\X\\"},
        {full64, full64 + "\\"},          // no room in the field: closed when used
        {full64 + "BCD", full64 + "\\"},  // cut to 64 first
        // The case is kept: a directory is found as written first, and named as it is.
        {"/srv/bbs/Ram/", "/srv/bbs/Ram/"},  // a Linux directory is already closed
        {"/srv/bbs/ram", "/srv/bbs/ram/"},   // and is closed the Linux way
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::string field = ConfigPath(c.line);
        EXPECT_EQ(64u, field.size());
        EXPECT_EQ(c.want, DirPrefix(field));
        if (c.line.size() >= 64) {
            // full64 is all capitals, so TrimUpper changes no letter here and the comparison shows
            // that none gave way to the backslash.
            EXPECT_EQ(full64, TrimUpper(field));  // the field keeps its 64
        }
    }
}

TEST(ParseConfig, ShortFilesAndOverflowNameTheLine) {
    test::ExpectLineFaults(
        validLines(),
        {
            {24, 0, "", kErrInputPastEnd,
             "MURMURIX.CFG: line 25 (reserved) is missing; the file has 24 lines"},
            {0, 0, "", kErrInputPastEnd,
             "MURMURIX.CFG: line 1 (RAM directory) is missing; the file has 0 lines"},
            {25, 2, "40000", kErrOverflow,
             "MURMURIX.CFG: line 2 (number of nodes) holds \"40000\""},
            {25, 12, "-32768.6", kErrOverflow, "line 12 (most minutes given)"},
            {25, 9, std::string(400, '9'), kErrOverflow, "line 9 (time percent) holds \"999"},
            {25, 20, "70000", kErrOverflow, "line 20 (recent lines) holds \"70000\""},
        },
        [](const std::vector<std::string>& lines) { ParseConfig(lines, "MURMURIX.CFG"); });
}

class ReadConfigTest : public ::testing::Test {
protected:
    // HomeDir ends in a slash because the file name is joined straight onto it. The platform
    // member is declared before s, which is built from it.
    ReadConfigTest() : s(platform) { s.env.HomeDir = dir.path() + "/"; }
    void write(const std::string& bytes) { dir.write("murmurix.cfg", bytes); }
    test::TempDir dir;
    test::FakePlatform platform;
    Session s;
};

TEST_F(ReadConfigTest, LineEndsAndExtraLines) {
    std::vector<std::string> longer = validLines();
    longer.push_back("99");  // a 26th line is never read
    for (const std::string& bytes :
         {JoinedLines(validLines(), "\r\n"), JoinedLines(validLines(), "\n"),
          JoinedLines(longer, "\r"), JoinedLines(validLines(), "\n") + "\x1a junk"}) {
        write(bytes);
        // Starting from a fresh Config keeps values of the round before from satisfying the
        // checks.
        s.board.Cfg = Config{};
        ReadConfig(s);
        EXPECT_EQ(8, s.board.Cfg.MaxNodes);
        EXPECT_EQ("c:\\board\\", DirPrefix(s.board.Cfg.MXPath));
        EXPECT_EQ(0, s.board.Cfg.UseAlias);
    }
    EXPECT_NE(std::string::npos,
              platform.model.Text().find("Opening " + s.env.HomeDir + "murmurix.cfg..."));
}

TEST_F(ReadConfigTest, MissingFileEndsAfterOneSecond) {
    // No file has been written at this point. The PC timer gives about 18.2 ticks a second, so 18
    // whole ticks stand for the second the message stays up.
    uint32_t before = platform.fakeClock().ticks;
    EXPECT_THROW(ReadConfig(s), ProgramExit);
    EXPECT_GE(ElapsedTicks(platform.fakeClock().ticks, before), 18);
    EXPECT_NE(std::string::npos,
              platform.model.Text().find("MURMURIX.CFG...\nError: File Not Found."));
}

// Every truncation of a valid file, and random bytes, give a configuration or a numbered
// error that names the file, never a crash.
TEST_F(ReadConfigTest, TruncatedAndGarbageFiles) {
    const std::string valid = JoinedLines(validLines(), "\r\n");
    // Damage can leave a file that still reads, so a round without an error passes too. An
    // exception of another type leaves the loop and fails the test.
    for (const std::string& bytes : test::CorruptInputs(valid, {})) {
        write(bytes);
        try {
            ReadConfig(s);
        } catch (const RunError& e) {
            // A file cut short runs out of lines, and a garbled number can leave the int16_t
            // range; no other code is accepted.
            EXPECT_TRUE(e.code == kErrInputPastEnd || e.code == kErrOverflow) << e.what();
            // Position 0 means the message opens with the full path, followed by the line number.
            EXPECT_EQ(0u, std::string(e.what()).find(s.env.HomeDir + "murmurix.cfg: line "))
                << e.what();
        }
    }
}

}  // namespace
}  // namespace mx
