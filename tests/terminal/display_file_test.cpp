#include "terminal/display_file.h"

#include <gtest/gtest.h>

#include "files/log.h"
#include "platform/platform.h"
#include "support/installation.h"
#include "support/required_tools.h"
#include "support/vterm_screen.h"
#include "visit/session.h"

namespace mx {
namespace {

int countOf(const std::string& bytes, std::string_view what) {
    int n = 0;
    for (size_t at = 0; (at = bytes.find(what, at)) != std::string::npos; at += what.size()) ++n;
    return n;
}

std::string numberedLines(int count) {
    std::string file;
    for (int i = 1; i <= count; ++i) file += "line " + std::to_string(i) + "\r\n";
    return file;
}

// Node 1 on a test installation, its caller on the port, its log open.
class DisplayFileTest : public ::testing::Test {
protected:
    DisplayFileTest() : node(inst, 1) {
        node.platform.portOpened = true;
        s.connection.PortActive = true;
        s.switches.LocalMode = false;  // a remote caller, whose rows the port does not tell
        s.board.Cfg.SimpleTimeOut = 60;
        s.board.Cfg.StatusLine = 0;
        s.drop.PageLength = 24;
        s.time.StartTick = node.platform.clock().Ticks();
        s.time.AllowedTicks = 60 * 1092;
        OpenLog(s.board);
    }
    std::string path(std::string_view name) { return inst.dataPath() + std::string(name); }
    void show(std::string_view name, std::string_view bytes, std::string_view keys = "") {
        inst.write("DATA/" + std::string(name), bytes);
        node.platform.fakePort.Feed(keys);
        DisplayFile(s, path(name));
        sent = node.platform.fakePort.Take();
    }
    std::string log() { return inst.read("DATA/MURMLOG!.1"); }

    test::Installation inst;
    test::TestNode node;
    Session& s = node.s;
    std::string sent;
};

TEST_F(DisplayFileTest, MissingFileIsOnlyLogged) {
    DisplayFile(s, path("NOPE.BBS"));
    EXPECT_NE(std::string::npos,
              log().find(std::string(" ").append(path("NOPE.BBS")).append(" not found...\r\n")));
    EXPECT_EQ("", node.platform.fakePort.Sent());
    EXPECT_EQ(std::string::npos, log().find("Displaying"));
}

TEST_F(DisplayFileTest, EmptyFileShowsNothing) {
    show("EMPTY.BBS", "");
    EXPECT_EQ("", sent);
    EXPECT_NE(std::string::npos, log().find(" Displaying " + path("EMPTY.BBS") + "...\r\n"));
}

TEST_F(DisplayFileTest, PagesOfPageLengthLessTwo) {
    struct Case {
        int16_t pageLength;
        int lines;
        std::string keys;
        int prompts, shown;
        int16_t stop;
    };
    const Case cases[] = {
        {24, 23, "c", 1, 23, 0},  // the prompt after the last line; continue ends it
        {24, 23, "s", 1, 23, 1},  // and so does stop
        {24, 22, "", 0, 22, 0},     {24, 50, "cc", 2, 50, 0},  // after lines 23 and 46
        {24, 50, "s", 1, 23, 1},     // stop at the first prompt: nothing more is read
        {24, 50, "x\rs", 3, 46, 1},  // another key asks again; Enter continues
        {2, 3, "ccc", 3, 3, 0},      // a page length of 2 or less: after every line
        {1, 3, "ccc", 3, 3, 0},     {0, 3, "cs", 2, 2, 1},    {-5, 2, "cc", 2, 2, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "page length " << c.pageLength << ", " << c.lines
                                        << " lines, keys " << c.keys);
        s.drop.PageLength = c.pageLength;
        show("PAGES.BBS", numberedLines(c.lines), c.keys);
        EXPECT_EQ(c.prompts, countOf(sent, "- More -"));
        EXPECT_EQ(c.shown, countOf(sent, "line "));
        EXPECT_NE(std::string::npos, sent.find("line " + std::to_string(c.shown) + "\r\n"));
        EXPECT_EQ(c.stop, s.output.StopFlag);
        EXPECT_TRUE(node.platform.fakePort.input.empty());
    }
}

TEST_F(DisplayFileTest, TheRowsTheConnectionTellsComeBeforeThePageLength) {
    // DOOR.SYS says 24; the caller's terminal has 10 rows.
    node.platform.fakePort.rows = 10;
    show("PAGES.BBS", numberedLines(12), "c");
    EXPECT_EQ(1, countOf(sent, "- More -"));
    EXPECT_LT(sent.find("line 9\r\n"), sent.find("- More -"));
    EXPECT_GT(sent.find("line 10\r\n"), sent.find("- More -"));
}

TEST_F(DisplayFileTest, WithoutAPageLengthTheCallersRowsAreThePage) {
    // DOOR32.SYS names no page length: the rows the connection tells, else 24.
    s.drop.PageLengthGiven = false;
    s.drop.PageLength = 0;
    s.switches.LocalMode = false;
    node.platform.fakePort.rows = 10;
    show("PAGES.BBS", numberedLines(20), "cc");
    EXPECT_EQ(2, countOf(sent, "- More -"));  // after lines 9 and 18
    EXPECT_LT(sent.find("line 9\r\n"), sent.find("- More -"));
    EXPECT_GT(sent.find("line 10\r\n"), sent.find("- More -"));
    node.platform.fakePort.rows = 0;
    show("PAGES.BBS", numberedLines(23), "c");
    EXPECT_EQ(1, countOf(sent, "- More -"));
    EXPECT_GT(sent.find("- More -"), sent.find("line 22\r\n"));
    // A local caller's page is the local screen.
    s.switches.LocalMode = true;
    node.platform.model.Resize(12);
    show("PAGES.BBS", numberedLines(12), "c");
    EXPECT_EQ(1, countOf(sent, "- More -"));
    EXPECT_GT(sent.find("- More -"), sent.find("line 11\r\n"));
    EXPECT_LT(sent.find("- More -"), sent.find("line 12\r\n"));
    // With the status line on, its bar takes the screen's last row: the page is a row shorter.
    s.board.Cfg.StatusLine = 1;
    show("PAGES.BBS", numberedLines(12), "c");
    EXPECT_EQ(1, countOf(sent, "- More -"));
    EXPECT_GT(sent.find("- More -"), sent.find("line 10\r\n"));
    EXPECT_LT(sent.find("- More -"), sent.find("line 11\r\n"));
}

TEST_F(DisplayFileTest, PauseInsideTheFileCanStop) {
    show("PAUSE.BBS", "one\r\n@PAUSE@\r\nthree\r\n", "s");
    EXPECT_EQ(1, countOf(sent, "- More -"));
    EXPECT_EQ(std::string::npos, sent.find("three"));
    EXPECT_EQ(1, s.output.StopFlag);

    // It does not start a new page: with pages of 3 lines the page prompt still comes after
    // the fourth line.
    s.drop.PageLength = 5;
    show("PAUSE.BBS", "1\r\n2@PAUSE@\r\n3\r\n4\r\n5\r\n", "ccc");
    EXPECT_EQ(2, countOf(sent, "- More -"));
    EXPECT_EQ(0, s.output.StopFlag);
    EXPECT_EQ(
        "c", std::string(node.platform.fakePort.input.begin(), node.platform.fakePort.input.end()));
}

TEST_F(DisplayFileTest, LineEndsOfEveryKindAndEndOfFileByte) {
    MX_REQUIRE_VTERM();
    show("ENDS.BBS",
         "dos\r\nunix\nmac\rlast@0C@ red\x1a"
         "after the end\r\n");
    test::VtermScreen caller(25, 80);
    caller.Feed(sent);
    EXPECT_EQ("dos\nunix\nmac\nlast red", caller.Text());
    EXPECT_EQ(9, caller.ForegroundAt(4, 6));  // bright red
    const std::string local = node.platform.model.Text();
    EXPECT_EQ("dos\nunix\nmac\nlast red", local);

    show("NOEND.BBS", "no line end at all");
    EXPECT_EQ("no line end at all\r\n", sent);
}

TEST_F(DisplayFileTest, OtherBytesPassUnchanged) {
    show("RAW.BBS", "\x1b[2J\x1b[1;1H@0E@Title\x07\r\n\xB3\xC4\xDB\r\n");
    EXPECT_EQ("\x1b[2J\x1b[1;1H\x1b[1;33;40mTitle\x07\r\n\xB3\xC4\xDB\r\n", sent);
}

TEST_F(DisplayFileTest, ColourCarriesToTheNextLine) {
    show("COLOUR.BBS", "@0C@red\r\nstill red\r\n");
    EXPECT_EQ(0x0C, node.platform.model.At(2, 1).attr);
}

}  // namespace
}  // namespace mx
