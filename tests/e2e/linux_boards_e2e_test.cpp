// The door as today's Linux boards and terminals run it: a DOOR.SYS caller on a
// pseudo-terminal and a DOOR32.SYS caller on the socket the board passed, the drop file named
// on the command line, UTF-8 and CP437 terminals side by side, a terminal's cursor and
// function keys, and the start-ups that fail.  Every screen is a real terminal emulator's,
// an xterm-type one: a form feed does not clear it.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "support/telnet_caller.h"
#include "util/strings.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ExactLines;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::RowOf;
using test::Shows;
using test::TelnetCaller;

// What an xterm sends for hi, Left, Up, Home, Delete, F1, PgUp, "!" and Enter.  Up has no
// line to bring back yet and Delete takes the "i": the others read "h!".
const std::string kKeysOfALine = "hi\x1b[D\x1b[A\x1b[1~\x1b[3~\x1bOP\x1b[5~!\r";

// The board with two registered callers and no word filter, handles in one colour.
void setUp(BoardInstallation& board) {
    board.SetConfigLine(8, "OFF");
    board.SetConfigLine(16, "OFF");
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("TERRY TELNET", "Terry", 'M');
    board.AddUser("BOB JONES", "Bob", 'M');
}

void pause(PtyNode& node, std::chrono::milliseconds time) { node.Pump(time); }

TEST(LinuxBoardsEndToEnd, KeysOfARemoteTerminalReachNobodyAsTextOverAPtyAndASocket) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    board.AddCaller(1, "ANN SMITH");
    constexpr int kHandle = 9;
    board.AddDoor32Caller(2, "TERRY TELNET", kHandle);

    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    // Terry's board passed his socket on descriptor 9 and named it in door32.sys.
    TelnetCaller terry;
    PtyNode::Options options = board.NodeOptions(2);
    options.env.erase("MXPORT");
    options.inheritFds[kHandle] = terry.serverFd();
    auto terryNode = board.Start(options);
    terry.CloseServerSide();
    ASSERT_TRUE(terry.WaitFor(AtPrompt, test::kScreenWait)) << terry.Screen().HistoryText();
    ASSERT_TRUE(Shows(*ann, "* Terry has entered the chat."));

    ann->Type(kKeysOfALine);
    ASSERT_TRUE(Shows(terry, "Ann> h!"));
    terry.Send(kKeysOfALine);
    ASSERT_TRUE(Shows(*ann, "Terry> h!"));

    // A sequence cut off by a pause, and a lone ESC, are no text either; Up brings back the
    // last line sent, whose last letter DEL takes.
    ann->Type("ok\x1b[1");
    pause(*ann, 400ms);
    ann->Type("x\x1b");
    pause(*ann, 400ms);
    ann->Type("y\r\x1b[A\x7f?\r");
    terry.Send("ok\x1b[2");
    terry.Pump(400ms);
    terry.Send("x\r");
    ASSERT_TRUE(Shows(terry, "Ann> okx?"));
    ASSERT_TRUE(Shows(*ann, "Terry> okx"));
    // A lone LF is one Enter, as CR is.
    ann->Type("three-lf\nfour-cr\r");
    ASSERT_TRUE(Shows(terry, "Ann> four-cr"));

    for (const char* line : {"Ann> h!", "Ann> okxy", "Ann> okx?", "Ann> three-lf", "Ann> four-cr"})
        EXPECT_EQ(1, ExactLines(terry.Screen(), line)) << line << "\n"
                                                       << terry.Screen().HistoryText();
    EXPECT_EQ(5, terry.Screen().CountLines("Ann> ")) << terry.Screen().HistoryText();
    EXPECT_EQ(1, ExactLines(ann->Screen(), "Terry> h!")) << ann->Screen().HistoryText();
    EXPECT_EQ(1, ExactLines(ann->Screen(), "Terry> okx")) << ann->Screen().HistoryText();
    EXPECT_EQ(2, ann->Screen().CountLines("Terry> ")) << ann->Screen().HistoryText();

    terry.Send("/q\r");
    EXPECT_EQ(0, ExitCode(*terryNode));
    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
}

TEST(LinuxBoardsEndToEnd, TheMenuClearsAnXtermAndDelErasesInTheHandleChange) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    board.AddCaller(1, "ANN SMITH");
    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));

    ann->Type("/config\r");
    ASSERT_TRUE(Shows(*ann, "Your choice:"));
    // The title at the top left, not where the prompt left the cursor.
    EXPECT_EQ(1, ann->Screen().FindInRow(1, "Murmurix User Configuration")) << ann->Screen().Text();
    ann->Type("1");
    ASSERT_TRUE(Shows(*ann, "Your new ID:"));
    ann->Type("Annz\x7fie\r");  // DEL, as most Linux and telnet clients send for Backspace
    ASSERT_TRUE(Shows(*ann, "Press any key to continue..."));
    ann->Type(" ");
    ASSERT_TRUE(Shows(*ann, "ID (handle) ....... Annie"));
    ann->Type("q");
    ASSERT_TRUE(ReachesPrompt(*ann));
    EXPECT_EQ("Annie", Trim(board.Node(1).Handle));
    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
}

TEST(LinuxBoardsEndToEnd, TheDropFileNamedOnTheCommandLineAndTheNodeThatWins) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    // The board's node folder holds "local" and "init" in its path; the file says node 1.
    std::string doorSys;
    for (const std::string& line : BoardInstallation::DoorSysLines(1, "ANN SMITH"))
        doorSys += line + "\r\n";
    board.Dir().write("srv/bbs/local/initial/door.sys", doorSys);
    PtyNode::Options options = board.NodeOptions(1);
    options.cwd = board.Dir().path();  // another working directory
    options.args = {"--dropfile", board.Dir().file("srv/bbs/local/initial/door.sys"), "--node",
                    "3"};
    auto ann = board.Start(options);
    ASSERT_TRUE(ReachesPrompt(*ann));
    // A remote visit: no local status line on the caller's terminal (LOCAL would draw it),
    // the chat entered (INIT would end before it), on node 3.
    EXPECT_FALSE(ann->Screen().Contains("F10=User Off")) << ann->Screen().Text();
    EXPECT_EQ(1, board.Node(3).Active);
    EXPECT_EQ("Ann", Trim(board.Node(3).Handle));
    EXPECT_EQ(0, board.Node(1).Active);
    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
}

TEST(LinuxBoardsEndToEnd, AUtf8CallerAndACp437CallerSeeEachOthersLettersAndTheBoxArt) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    PtyNode::Options options = board.NodeOptions(1);
    options.charset = Charset::Utf8;  // a Linux terminal
    options.args = {"--charset", "utf8"};
    auto ann = board.Start(options);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);  // a BBS terminal, CP437
    ASSERT_TRUE(ReachesPrompt(*bob));

    // The welcome screen's box as the PC draws it, on both terminals.
    EXPECT_TRUE(ann->Screen().Contains("\u2554\u2550\u2550\u2550")) << ann->Screen().HistoryText();
    EXPECT_TRUE(bob->Screen().Contains("\u2554\u2550\u2550\u2550")) << bob->Screen().HistoryText();

    ann->Type("it\u2019s caf\u00e9\r");
    ASSERT_TRUE(Shows(*bob, "Ann> it's caf\u00e9"));
    bob->Type(
        "n\x82"
        "e\r");  // the CP437 byte of "é"
    ASSERT_TRUE(Shows(*ann, "Bob> n\u00e9e"));
    EXPECT_TRUE(Shows(*ann, "> it's caf\u00e9"));  // Ann's own echo, in UTF-8
    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob));
}

TEST(LinuxBoardsEndToEnd, CharsetAutoAsksTheTerminal) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    PtyNode::Options utf8 = board.NodeOptions(1);
    utf8.charset = Charset::Utf8;
    utf8.args = {"--charset", "auto"};
    PtyNode::Options cp437 = board.NodeOptions(2);
    cp437.env["MXCHARSET"] = "auto";
    auto ann = board.Start(utf8);
    auto bob = board.Start(cp437);
    ASSERT_TRUE(ReachesPrompt(*ann));
    ASSERT_TRUE(ReachesPrompt(*bob));
    // Each sees the box art, and not the probe, which is blanked again.
    for (PtyNode* node : {ann.get(), bob.get()})
        EXPECT_TRUE(node->Screen().Contains("\u2554\u2550\u2550\u2550"))
            << node->Screen().HistoryText();
    EXPECT_FALSE(ann->Screen().Contains("\u00e9"));
    EXPECT_FALSE(bob->Screen().Contains("\u251c\u2310"));
    EXPECT_NE(
        std::string::npos,
        board.Dir().read("DATA/MURMLOG!.1").find("Caller's character set: utf8 (--charset auto"));
    EXPECT_NE(
        std::string::npos,
        board.Dir().read("DATA/MURMLOG!.2").find("Caller's character set: cp437 (--charset auto"));
    ann->Type("/q\r");
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
    EXPECT_EQ(0, ExitCode(*bob));
}

TEST(LinuxBoardsEndToEnd, EveryStartUpThatFailsTellsTheSysopAndTheCaller) {
    MX_REQUIRE_VTERM();
    BoardInstallation board;
    ASSERT_TRUE(board.Ready()) << board.Problem();
    setUp(board);
    // A copy of the configuration whose second line says too many nodes.
    std::string config = board.Dir().read("MURMURIX.CFG");
    const size_t line2 = config.find("\r\n") + 2;
    config.replace(line2, config.find("\r\n", line2) - line2, "99999");
    board.Dir().write("BROKEN/MURMURIX.CFG", config);
    struct Case {
        const char* name;
        std::function<void(PtyNode::Options&)> arrange;
        std::string error;   // in the line on standard error
        std::string caller;  // the line on the caller's screen
    };
    const std::string sorry = "Sorry, the chat is not available now.";
    const Case cases[] = {
        {"no drop file", [&](PtyNode::Options&) { board.Dir().write("NODE1/.keep", ""); },
         "no DOOR.SYS or DOOR32.SYS in " + board.Dir().file("NODE1"), sorry},
        {"a DOOR.SYS of 21 lines",
         [&](PtyNode::Options&) {
             std::string lines;
             for (int i = 0; i < 21; ++i)
                 lines += BoardInstallation::DoorSysLines(1, "ANN SMITH")[i] + "\r\n";
             board.Dir().write("NODE1/DOOR.SYS", lines);
         },
         "Error 62: DOOR.SYS: line 22 (a one-character flag) is missing; the file has 21 lines",
         sorry},
        {"MXHOME pointing nowhere",
         [&](PtyNode::Options& o) {
             board.AddCaller(1, "ANN SMITH");
             o.env["MXHOME"] = "/nowhere";
         },
         "node 1: /nowhere/MURMURIX.CFG not found (MXHOME=/nowhere)", sorry},
        {"a bad line in MURMURIX.CFG",
         [&](PtyNode::Options& o) { o.env["MXHOME"] = board.Dir().file("BROKEN"); },
         "MURMURIX.CFG: line 2 (number of nodes) holds \"99999\"", sorry},
        {"a node out of range", [&](PtyNode::Options&) { board.AddCaller(7, "ANN SMITH"); },
         "node 7: not a node of this installation (MURMURIX.CFG has nodes 1 to 4)",
         "Sorry, the chat is not available now: this node is not set up for it."},
        {"a barred caller",
         [&](PtyNode::Options&) { board.Dir().write("DATA/BADUSERS.LST", "ann smith\r\n"); },
         "node 1: ANN SMITH is listed in", sorry},
        {"the board closing",
         [&](PtyNode::Options&) {
             board.Dir().write("DATA/BADUSERS.LST", "");
             board.Dir().write("DATA/HALT.!!!", "");
         },
         "HALT.!!! is present: the chat is closed",
         "Sorry, the chat is not available now: the board is closing it."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const bool outOfRange = std::string(c.name) == "a node out of range";
        PtyNode::Options options = board.NodeOptions(outOfRange ? 7 : 1);
        options.stderrFile = board.Dir().file("stderr.txt");
        c.arrange(options);
        auto node = board.Start(options);
        EXPECT_EQ(0, ExitCode(*node));
        EXPECT_TRUE(node->Screen().Contains(c.caller)) << node->Screen().HistoryText();
        const std::string error = board.Dir().read("stderr.txt");
        EXPECT_EQ(0u, error.find("murmurix: ")) << error;
        EXPECT_NE(std::string::npos, error.find(c.error)) << error;
        EXPECT_EQ(1, std::count(error.begin(), error.end(), '\n')) << error;
    }
}

// A caller whose socket door32.sys names hears every refusal there, and the sysop reads the
// file, the line and the value on standard error and in the node's log: a minutes-left line
// of "lots", a node "abc", a file cut short, an MXPORT the door does not understand.
TEST(LinuxBoardsEndToEnd, ASocketCallerIsToldOfEveryStartUpRefusal) {
    MX_REQUIRE_VTERM();
    constexpr int kHandle = 9;
    const std::string valid = "2\n9\n115200\nTest Board\n7\nTERRY TELNET\n\n20\n60\n1\n2\n";
    struct Case {
        const char* name;
        std::string door32;
        const char* mxport;
        const char* sysopReads;
    };
    const Case cases[] = {
        {"minutes left 'lots'", "2\n9\n115200\nTest Board\n7\nTERRY TELNET\n\n20\nlots\n1\n2\n",
         nullptr, "door32.sys: line 9 (minutes left) holds \"lots\", which is not a number"},
        {"node 'abc'", "2\n9\n115200\nTest Board\n7\nTERRY TELNET\n\n20\n60\n1\nabc\n", nullptr,
         "line 11 (node number) holds \"abc\", which is not a number"},
        {"a file cut short", "2\n9\n115200\nTest Board\n", nullptr,
         "line 5 (user record number) is missing"},
        {"a bad MXPORT", valid, "telnet:9", "MXPORT=telnet:9"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        BoardInstallation board;
        ASSERT_TRUE(board.Ready()) << board.Problem();
        setUp(board);
        board.Dir().write("NODE2/door32.sys", c.door32);
        TelnetCaller terry;
        PtyNode::Options options = board.NodeOptions(2);
        options.env.erase("MXPORT");
        if (c.mxport) options.env["MXPORT"] = c.mxport;
        options.inheritFds[kHandle] = terry.serverFd();
        auto node = board.Start(options);
        terry.CloseServerSide();
        EXPECT_TRUE(terry.WaitForText("Sorry, the chat is not available now.", test::kScreenWait))
            << terry.Data();
        node->WaitExit(10s);
        EXPECT_NE(std::string::npos, node->Output().find(c.sysopReads)) << node->Output();
        EXPECT_EQ(std::string::npos, node->Output().find("Sorry, the chat")) << node->Output();
        // In the node's log too, where the file says which node this is (not for a node
        // "abc", nor for a file that ends before its node line).
        const std::string log = board.Dir().read("DATA/MURMLOG!.2");
        const bool nodeKnown =
            c.door32.find("\nabc\n") == std::string::npos && c.door32.size() > 30;
        EXPECT_EQ(nodeKnown, log.find(c.sysopReads) != std::string::npos) << log;
    }
}

}  // namespace
}  // namespace mx
