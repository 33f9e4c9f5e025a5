/*
 * Runs tables of argument lists through ParseCommandLine and compares the action, the leftover
 * words and the option values, or the one error text. A last test drives MurmurixMain on fake
 * platforms to see what such a result turns into: text on the output or the error stream, and an
 * exit code. The parsing tests need no platform, since the parser takes a plain list of strings
 * and returns its findings in one CommandLine value.
 */
#include "startup/command_line.h"

#include <gtest/gtest.h>

#include "startup/startup.h"
#include "support/fake_platform.h"

namespace mx {
namespace {

using Action = CommandLine::Action;
using Words = std::vector<std::string>;

// A row states the complete result, so an option that leaks into the words, or a word swallowed as
// a value, fails the row. The path holding "local" and "initial" matters because HasSwitch finds
// LOCAL and INIT inside longer words; the value has to stay out of the words.
TEST(CommandLine, OptionsBesideTheClassicWords) {
    struct Case {
        const char* name;
        Words args;
        Action action;
        Words words;
        std::string dropFile;
        int node;
        std::string charset;
    };
    // Charset names come back normalised: "UTF-8" gives "utf8" and "Auto" gives "auto". In the
    // help row the unknown --bogus comes after --help and does not turn the result into a refusal,
    // while LOCAL, read before it, is kept.
    const Case cases[] = {
        {"nothing", {}, Action::Run, {}, "", 0, ""},
        {"classic words only", {"local", "NOERR"}, Action::Run, {"local", "NOERR"}, "", 0, ""},
        {"a value is no switch word",
         {"--dropfile", "/srv/bbs/local/initial/door.sys", "nof"},
         Action::Run,
         {"nof"},
         "/srv/bbs/local/initial/door.sys",
         0,
         ""},
        {"short forms", {"-d", "/n/1", "-n", "3"}, Action::Run, {}, "/n/1", 3, ""},
        {"attached values",
         {"-d/n/1", "-n12", "--charset=UTF-8"},
         Action::Run,
         {},
         "/n/1",
         12,
         "utf8"},
        {"long forms with =",
         {"--dropfile=DOOR32.SYS", "--node=255"},
         Action::Run,
         {},
         "DOOR32.SYS",
         255,
         ""},
        {"charset words", {"--charset", "Auto"}, Action::Run, {}, "", 0, "auto"},
        {"the last value wins", {"-n", "2", "--node", "5"}, Action::Run, {}, "", 5, ""},
        {"-- ends the options", {"--", "-d", "LOCAL"}, Action::Run, {"-d", "LOCAL"}, "", 0, ""},
        {"a lone dash is a word", {"-"}, Action::Run, {"-"}, "", 0, ""},
        {"help", {"LOCAL", "--help", "--bogus"}, Action::Help, {"LOCAL"}, "", 0, ""},
        {"-h", {"-h"}, Action::Help, {}, "", 0, ""},
        {"version", {"-V"}, Action::Version, {}, "", 0, ""},
        {"--version", {"--version"}, Action::Version, {}, "", 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const CommandLine line = ParseCommandLine(c.args);
        // The error text is printed with a failure, so a row that was refused by mistake shows the
        // reason.
        EXPECT_EQ(c.action, line.action) << line.error;
        EXPECT_EQ(c.words, line.words);
        EXPECT_EQ(c.dropFile, line.dropFile);
        EXPECT_EQ(c.node, line.node);
        EXPECT_EQ(c.charset, line.charset);
    }
}

TEST(CommandLine, MistakesAreOneLineEach) {
    struct Case {
        Words args;
        std::string error;
    };
    // A missing value and an empty attached one ("--dropfile=") have different messages. Node 0
    // and 99999 are refused, while 255 passes in the table above. "-hx" is unknown as a whole: -h
    // takes no attached text.
    const Case cases[] = {
        {{"--bogus"}, "unknown option --bogus"},
        {{"-x"}, "unknown option -x"},
        {{"-hx"}, "unknown option -hx"},
        {{"--dropfile"}, "option -d/--dropfile needs a value"},
        {{"LOCAL", "-n"}, "option -n/--node needs a value"},
        {{"--dropfile="}, "option -d/--dropfile needs a value that is not empty"},
        {{"-n", "x1"}, "option -n/--node: \"x1\" is not a node number"},
        {{"-n", "0"}, "option -n/--node: \"0\" is not a node number"},
        {{"--node=99999"}, "option -n/--node: \"99999\" is not a node number"},
        {{"--charset", "latin1"}, "option --charset: \"latin1\" is none of cp437, utf8 and auto"},
        {{"--help=yes"}, "option -h/--help takes no value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        const CommandLine line = ParseCommandLine(c.args);
        EXPECT_EQ(Action::Refuse, line.action);
        // The parser's text carries no program name; MurmurixMain puts "murmurix: " before it and
        // the hint about --help after it.
        EXPECT_EQ(c.error, line.error);
    }
}

TEST(CommandLine, HelpVersionAndMistakesEndBeforeTheRun) {
    test::FakePlatform platform;
    EXPECT_EQ(0, MurmurixMain(platform, {"--help"}));
    EXPECT_EQ(UsageText(), platform.out);
    EXPECT_NE(std::string::npos, platform.out.find("--dropfile PATH"));
    EXPECT_EQ("", platform.errors);

    // A second platform, because the first one still holds the usage text in its output.
    test::FakePlatform version;
    EXPECT_EQ(0, MurmurixMain(version, {"-V"}));
    EXPECT_EQ("murmurix v3.00\n", version.out);

    test::FakePlatform wrong;
    // A mistake ends with exit code 2 and writes to the error stream alone; help and version end
    // with 0.
    EXPECT_EQ(2, MurmurixMain(wrong, {"--dropfile"}));
    EXPECT_EQ("murmurix: option -d/--dropfile needs a value (murmurix --help lists the options)\n",
              wrong.errors);
    EXPECT_EQ("", wrong.out);
    EXPECT_EQ("", wrong.model.Text());  // nothing of a start-up ran
}

}  // namespace
}  // namespace mx
