/*
 * Runs whole start-ups against a fake platform and a real directory tree, and reads the outcome
 * from the screen, the log, the error stream, the bytes sent to the caller and the shared files.
 * The StartupRun fixture writes a valid configuration and drop file; a test changes a few lines or
 * files and then calls RunStartup inside RunTrapped, which turns the exceptions that end a run
 * into an exit code. Tests with several runs build a new platform and session for each, because
 * both keep what a run left in them. Two tests at the top check the switch search and the time
 * arithmetic without a start-up.
 */
#include "startup/startup.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>

#include "files/config.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "files/shared_files.h"
#include "startup/error_trap.h"
#include "support/corrupt_inputs.h"
#include "support/installation.h"
#include "terminal/time_limits.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

using Lines = std::map<int, std::string>;

// HasSwitch looks for the name anywhere in the joined tail, not word by word, so "LOCALNOERR"
// turns on two switches. The blank put between arguments keeps "LOC" and "AL" from forming LOCAL.
TEST(CommandTail, SwitchesAnywhereInAnyCase) {
    struct Case {
        std::vector<std::string> args;
        bool local, noerr, init, nof;
    };
    const Case cases[] = {
        {{"chat", "local", "noerr"}, true, true, false, false},
        {{"  Init"}, false, false, true, false},
        {{"/NOFOSSIL"}, false, false, false, true},  // found inside longer words
        {{"LOCALNOERR"}, true, true, false, false},
        {{}, false, false, false, false},
        {{"LOC", "AL"}, false, false, false, false},  // words are joined by a blank
    };
    for (const Case& c : cases) {
        std::string tail = CommandTail(c.args);
        SCOPED_TRACE(tail);
        EXPECT_EQ(c.local, HasSwitch(tail, "LOCAL"));
        EXPECT_EQ(c.noerr, HasSwitch(tail, "NOERR"));
        EXPECT_EQ(c.init, HasSwitch(tail, "INIT"));
        EXPECT_EQ(c.nof, HasSwitch(tail, "NOF"));
    }
}

TEST(TimeAllowance, FloatingPointRoundedToTicks) {
    struct Case {
        int32_t minutes;
        int16_t percent;
        int32_t want;
    };
    // A minute is 1092 ticks: 45 minutes at 50 per cent are 45 * 1092 * 0.5 = 24570. Results
    // beyond int32_t stop at its maximum, as with 3000000 * 1092 * 2 = 6552000000, and a negative
    // time stays negative.
    const Case cases[] = {
        {2, 100, 2184},
        {45, 50, 24570},  // 22.5 minutes
        {7, 33, 2523},    // 2522.52 rounds up
        {10, 1, 109},     // 109.2 rounds down
        {60, 0, 0},
        {-5, 100, -5460},
        {std::numeric_limits<int32_t>::max(), 100, std::numeric_limits<int32_t>::max()},
        {3000000, 200, std::numeric_limits<int32_t>::max()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.minutes) + " minutes at " + std::to_string(c.percent));
        EXPECT_EQ(c.want, TimeAllowance(c.minutes, c.percent));
    }
}

// A whole start-up on a fake platform and a real installation: MURMURIX.CFG in HOME/, the
// shared directories of the Installation, DOOR.SYS in NODE/, the current directory.
class StartupRun : public ::testing::Test {
protected:
    // The drop file is looked for in the current directory, so the process moves into NODE. The
    // starting directory is kept to be restored afterwards; the working directory belongs to the
    // whole process, and later tests would otherwise begin in the wrong place.
    StartupRun() : s(platform) {
        std::filesystem::create_directories(inst.dir().file("NODE"));
        saved = getcwd(nullptr, 0);
        EXPECT_EQ(0, chdir(inst.dir().file("NODE").c_str()));
        platform.env["MXHOME"] = inst.dir().file("HOME");
        writeConfig({});
        writeDoorSys({});
    }
    ~StartupRun() override {
        EXPECT_EQ(0, chdir(saved));
        // getcwd was given no buffer and allocated this one with malloc.
        free(saved);
    }

    // Writes the 25 lines of the configuration, replacing those named in `changes` by their number
    // counted from 1. Each call starts again from the defaults, so changes from an earlier call
    // are gone; a test that needs two changes passes them together.
    void writeConfig(const Lines& changes) {
        std::vector<std::string> lines = {inst.ramPath(),
                                          "4",
                                          "100",
                                          "120",
                                          "600",
                                          inst.dataPath(),
                                          inst.boardPath(),
                                          "ON",
                                          "100",
                                          "NONE",
                                          "ON",
                                          "30",
                                          "ON",
                                          "ON",
                                          "OFF",
                                          "ON",
                                          "OFF",
                                          "OFF",
                                          "OFF",
                                          "0",
                                          "0",
                                          "0",
                                          "0",
                                          "0",
                                          "0"};
        // {9, "50"} replaces lines[8]. The numbers are not checked, so they must lie within 1 to
        // 25; here and in writeDoorSys anything else would write outside the vector.
        for (const auto& [n, text] : changes) lines[n - 1] = text;
        inst.write("HOME/MURMURIX.CFG", test::JoinedLines(lines, "\r\n"));
    }
    // A local caller, John Smith on node 1 with 45 minutes, unless changed.
    void writeDoorSys(const Lines& changes) {
        std::vector<std::string> lines = {
            "COM0:",      "38400",      "8",           "1",        "57600",    "Y",      "Y",  "Y",
            "Y",          "John Smith", "Springfield", "555-0100", "555-0101", "SECRET", "30", "12",
            "01-02-2024", "5400",       "45",          "GR",       "23",       "Y",      "1",  "7",
            "12-31-2030", "4",          "N",           "0",        "0",        "2048",   "12"};
        for (const auto& [n, text] : changes) lines[n - 1] = text;
        inst.write("NODE/DOOR.SYS", test::JoinedLines(lines, "\r\n"));
    }
    // Uses the fixture's own session and returns the exit code. That is 0 even for most failed
    // starts, since the trap ends those runs in an orderly way; tests must look at the screen, log
    // or error stream to tell them apart.
    int run(std::vector<std::string> args = {}) {
        s.args = std::move(args);
        return RunTrapped(s, [](Session& session) { RunStartup(session); });
    }
    std::string screen() const { return platform.model.Text(); }
    std::string log() const { return inst.read("DATA/MURMLOG!.1"); }
    // The blank before and the CR LF behind tie the match to the end of a log line, so text that
    // merely begins a longer line is not taken for it.
    bool logged(const std::string& text) const {
        return log().find(" " + text + "\r\n") != std::string::npos;
    }
    bool shown(const std::string& text) const { return screen().find(text) != std::string::npos; }
    // Returns the line with its time stamp. Callers cut off the first 21 characters with
    // substr(21), which throws if the log is empty or the line shorter than that.
    std::string lastLogLine() const {
        std::string text = log();
        if (text.size() < 2) return {};
        text.resize(text.size() - 2);  // the last line's CR LF
        size_t end = text.rfind("\r\n");
        // No earlier CR LF means that the log has just this one line.
        return end == std::string::npos ? text : text.substr(end + 2);
    }
    bool nodeActive(int n) {
        std::string table = inst.read("RAM/MURMURIX.DTA");
        // Node n has the 64 bytes from (n - 1) * 64, with the active flag in the second. A table
        // too short to hold the record, or an empty one, counts as not active.
        return table.size() >= static_cast<size_t>(n) * 64 && table[(n - 1) * 64 + 1] == 1;
    }
    // The directory as the messages print it, already closed with a separator, so a file name can
    // be appended directly.
    std::string dataDir() const { return DirPrefix(inst.dataPath()); }

    test::Installation inst;
    // Must stay declared before `s`: the session is constructed with a reference to the platform,
    // and members are destroyed in reverse order, so the platform outlives it.
    test::FakePlatform platform;
    Session s;
    char* saved = nullptr;
};

TEST_F(StartupRun, HomeDirectoryFromTheEnvironment) {
    ::unsetenv("MXDRIVE_C");  // the drive letters of paths map through the real environment
    struct Case {
        std::string mxhome, homepath, want, looked;  // `looked`: the path the sysop reads
    };
    // MXHOME goes before HOMEPATH, and an empty value counts as not set. `want` keeps the spelling
    // of the setting and gets a closing separator of the matching kind; `looked` is the same place
    // as a path on this system.
    const Case cases[] = {
        {"", "C:\\CHAT", "C:\\CHAT\\", "/CHAT/"},             // drive C: unmapped is the root
        {"C:\\CHAT\\", "D:\\OTHER", "C:\\CHAT\\", "/CHAT/"},  // MXHOME first; no second backslash
        {"", "", "", ""},                                     // the current directory
        {"/srv/bbs/chat", "", "/srv/bbs/chat/",
         "/srv/bbs/chat/"},  // a Linux directory, closed with "/"
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mxhome + "|" + c.homepath);
        test::FakePlatform fresh;
        // Replaces the fixture's whole environment. MXBASEID is left out on purpose: its line is
        // still printed, with nothing after the colon.
        fresh.env = {{"MXHOME", c.mxhome}, {"HOMEPATH", c.homepath}, {"MXIRQID", "5"}};
        Session run(fresh);
        // An init run uses a dummy drop file, so the DOOR.SYS in NODE has no influence on the
        // screen compared below.
        run.args = {"init"};
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        EXPECT_EQ(c.want, run.env.HomeDir);
        // No configuration there: the run ends before the log is opened.
        EXPECT_EQ(Trim("MXHOME: " + c.want) +
                      "\nMXIRQID: 5\nMXBASEID:\nOpening DUMMY DOOR.SYS...\n"
                      "Opening " +
                      c.looked + "MURMURIX.CFG...\nError: File Not Found.",
                  fresh.model.Text());
    }
    // None of the runs reached the installation's data directory, whose name is known only from
    // the configuration they did not find.
    EXPECT_EQ("", log());
}

TEST_F(StartupRun, PortNumberFromDropFileAndEnvironment) {
    struct Case {
        std::string com, base;
        std::vector<std::string> args;
        int port;
        bool local, nof;
    };
    // The base address is hexadecimal, with "x" or "$" before it and digits in either case: 2F8 is
    // 2 * 256 + 15 * 16 + 8 = 760, and 3e8 is 1000. Both COM0: and the word LOCAL make the caller
    // local, and then the address is ignored.
    const Case cases[] = {
        {"COM2:", "x2F8", {}, 760, false, false},  // a base address replaces the port number
        {"COM0:", "x2F8", {}, 0, true, false},     // a local caller keeps port 0
        {"COM2", "", {}, 2, false, false},
        {"COM2:", "x2F8", {"LOCAL"}, 0, true, false},
        {"COM3:", "$3e8", {"nof"}, 1000, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.com + " " + c.base);
        test::FakePlatform fresh;
        fresh.env = platform.env;
        fresh.env["MXBASEID"] = c.base;
        fresh.env["MXIRQID"] = "3";
        // The rows with a local caller check the opened settings and the closing too, so the fake
        // port has to stand in there as well.
        fresh.useFakePortInLocalMode = true;
        writeDoorSys({{1, c.com}, {19, "1"}});  // 1 minute left: out at once, no chat
        // The default configuration has FOSSIL off; with it off, NOF would change nothing and the
        // last row would prove nothing.
        writeConfig({{15, "ON"}});              // FOSSIL on unless NOF
        Session run(fresh);
        run.args = c.args;
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        EXPECT_TRUE(fresh.portOpened);
        EXPECT_EQ(c.port, fresh.openedWith.port);
        EXPECT_EQ(3, run.env.IrqNumber);
        EXPECT_EQ(8, fresh.openedWith.dataBits);
        EXPECT_EQ(57600, fresh.openedWith.baud);
        EXPECT_EQ(0, fresh.openedWith.handshake);
        EXPECT_EQ(c.nof ? 0 : 1, run.board.Cfg.UseFOSSIL);
        EXPECT_EQ(c.local, run.switches.LocalMode);
        EXPECT_EQ(c.local ? 0 : 2, fresh.fakePort.watch);  // carrier watched for a remote caller
        EXPECT_EQ(!c.local, run.connection.CarrierWatched);
        EXPECT_TRUE(fresh.fakePort.closed);
        EXPECT_EQ("Fake port", run.connection.KitId);  // the back end actually opened
        EXPECT_TRUE(logged("MXBASEID: " + c.base));
        // The log gives the port in decimal, so the first row reads "Opening Port #760 at 57600".
        EXPECT_TRUE(logged("Opening Port #" + Dec(c.port) + " at 57600"));
        EXPECT_EQ(c.nof, logged("FOSSIL support turned off by command line."));
    }
}

TEST_F(StartupRun, NodeNumbersAbove255AreRefusedWhateverTheConfigurationSays) {
    // Node numbers index 256-entry tables (ignoring, invitations): node 256 of a 300-node
    // configuration could not take part, so it is refused like any invalid node.
    writeConfig({{2, "300"}});
    // Within the 300 nodes configured above, so a check against the configuration alone would let
    // it pass.
    writeDoorSys({{4, "256"}});
    EXPECT_EQ(0, run());
    // The caller is local (COM0: by default), so there is nobody on a line to be told. The next
    // test uses COM1: and does see the port opened.
    EXPECT_FALSE(platform.portOpened);
    EXPECT_NE(std::string::npos,
              platform.model.Text().find("Invalid Node-ID, Murmurix aborted..."));
}

TEST_F(StartupRun, InvalidNodeNumberEndsBeforeTheVisit) {
    // 0 and 5 lie just outside the valid 1 to 4; "-3" shows that a sign is read and then refused
    // rather than dropped.
    for (const char* node : {"0", "5", "-3"}) {  // the installation has 4 nodes
        SCOPED_TRACE(node);
        test::FakePlatform fresh;
        fresh.env = platform.env;
        writeDoorSys({{1, "COM1:"}, {4, node}});
        Session run(fresh);
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        // The port is opened only to tell the caller, and closed again.
        EXPECT_EQ("\r\nSorry, the chat is not available now: this node is not set up for it.\r\n",
                  fresh.fakePort.Sent());
        EXPECT_TRUE(fresh.fakePort.closed);
        EXPECT_EQ(std::string("murmurix: node ") + node +
                      ": not a node of this installation (MURMURIX.CFG has nodes 1 to 4); the "
                      "caller goes back to the board\n",
                  fresh.errors);
        // The run lasts at least a second, 18 ticks, counted from the 1000 at which the fake clock
        // starts.
        EXPECT_GE(ElapsedTicks(fresh.fakeClock().ticks, 1000), 18);
        EXPECT_NE(std::string::npos,
                  fresh.model.Text().find("Invalid Node-ID, Murmurix aborted..."));
        // The log is opened before the node number is checked, so even a refused node gets a file
        // under its own number, such as MURMLOG!.5.
        EXPECT_NE(std::string::npos, inst.read(std::string("DATA/MURMLOG!.") + node)
                                         .find(" Invalid Node-ID, Murmurix aborted...\r\n"));
    }
    // A refused number must not reach the shared node table, where it would be used to place a
    // record.
    EXPECT_EQ("", inst.read("RAM/MURMURIX.DTA"));
}

TEST_F(StartupRun, HaltSemaphoreStopsTheNode) {
    // Lower case and empty: the file is found whatever the case of its name, and its presence is
    // enough.
    inst.write("DATA/halt.!!!", "");
    writeDoorSys({{1, "COM1:"}});
    EXPECT_EQ(0, run());
    EXPECT_EQ("\r\nSorry, the chat is not available now: the board is closing it.\r\n",
              platform.fakePort.Sent());
    EXPECT_TRUE(platform.fakePort.closed);
    // The sysop reads the file's real name.
    EXPECT_EQ("murmurix: node 1: " + dataDir() +
                  "halt.!!! is present: the chat is closed; the caller goes back to the board\n",
              platform.errors);
    EXPECT_TRUE(shown("HALT semaphore present, Murmurix aborted..."));
    EXPECT_EQ(lastLogLine().substr(21), "HALT semaphore present, Murmurix aborted...");
    // The run stops before the node enters itself in the shared table, so there is no entry to
    // clear.
    EXPECT_EQ("", inst.read("RAM/MURMURIX.DTA"));
}

TEST_F(StartupRun, SevenBitCallerIsNotServed) {
    // The "7e" is accepted in lower case too. COM1: makes the caller remote, so the unopened port
    // below comes from the 7-bit setting and not from a local caller.
    writeDoorSys({{1, "COM1:"}, {20, "7e"}});
    EXPECT_EQ(0, run());
    EXPECT_FALSE(platform.portOpened);
    EXPECT_EQ("", platform.fakePort.Sent());
    // The log was opened and is closed in the usual manner although the caller is turned away.
    EXPECT_EQ("Closing Log.", lastLogLine().substr(21));
    EXPECT_FALSE(logged("Opening Port #1 at 57600"));
}

TEST_F(StartupRun, BadUsersAreRefused) {
    inst.write("DATA/BADUSER.BBS", "You are not welcome here.\r\n");
    struct Case {
        std::string line;
        bool refused;
        std::string caller = "John Smith";
    };
    // Lines are compared without regard to case or surrounding blanks, but as a whole. The last
    // row has a caller with an empty name, which a trimmed blank line would equal if blank lines
    // were not skipped.
    const Case cases[] = {
        {"  john smith  ", true},
        {"JOHN", false},  // the whole line must match
        {"", false},
        {"   ", false, ""},  // a blank line is no entry, not even for a caller without a name
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        test::FakePlatform fresh;
        fresh.env = platform.env;
        // The other name in front shows that the search goes on past a first line that does not
        // match.
        inst.write("DATA/BADUSERS.LST", "Someone Else\r\n" + c.line + "\r\n");
        // One minute left sends an admitted caller out again at once, so the rows that are not
        // refused end without any key being pressed.
        writeDoorSys({{1, "COM1:"}, {10, c.caller}, {19, "1"}});
        Session run(fresh);
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        EXPECT_TRUE(fresh.fakePort.closed);
        std::string text = fresh.model.Text();
        EXPECT_EQ(c.refused, text.find("You are not welcome here.") != std::string::npos);
        EXPECT_EQ(!c.refused, run.board.files.nodes.IsOpen());  // refused before the shared files
        if (c.refused) {  // otherwise the chat's screen has replaced the start-up lines
            EXPECT_NE(std::string::npos, text.find("Opening " + dataDir() + "BADUSERS.LST..."));
        }
        EXPECT_TRUE(logged("Opening " + dataDir() + "BADUSERS.LST..."));
    }
}

TEST_F(StartupRun, TooFewMinutesLeaveTheNormalWay) {
    inst.write("DATA/MURMURIX.LST", "  hug HUGS you\r\nwave\r\n");
    // One minute at 100 per cent is 1092 ticks, the allowance checked below, and too little to be
    // let into the chat.
    writeDoorSys({{19, "1"}});
    EXPECT_EQ(0, run());
    EXPECT_TRUE(shown("Murmurix(tm) v3.00\nlocal\n"));  // the caller's words for it
    EXPECT_TRUE(shown("[98]"));
    EXPECT_FALSE(shown("[97]"));
    EXPECT_TRUE(logged("John Smith out of time..."));
    EXPECT_EQ("Closing Log.", lastLogLine().substr(21));
    EXPECT_FALSE(nodeActive(1));  // cleared on the way out
    EXPECT_EQ(1092, s.time.AllowedTicks);
    // No MURMURIX.BAD: five empty entries and nothing filtered.
    EXPECT_EQ(std::vector<std::string>(5), s.lists.BadWords);
    EXPECT_EQ(0, s.board.Cfg.CussBuffer);
    // Actions keep their leading blanks and their case, unlike the bad words, which are trimmed
    // and put in upper case.
    EXPECT_EQ((std::vector<std::string>{"  hug HUGS you", "wave"}), s.lists.Actions);
    EXPECT_TRUE(logged("Opening " + dataDir() + "MURMURIX.LST..."));
    // The run got as far as entering the node but not the chat, which has level 3.
    EXPECT_EQ(2, s.trap.ErrorLevel);
}

TEST_F(StartupRun, WordListsAsFound) {
    // The name is in lower case on disk and is still found; the log line below repeats it in that
    // spelling.
    inst.write("DATA/murmurix.bad", " darn \r\n\r\nHeck\r\n   \r\n");  // blank lines are no words
    writeDoorSys({{19, "0"}});
    EXPECT_EQ(0, run());
    EXPECT_EQ((std::vector<std::string>{"DARN", "HECK"}), s.lists.BadWords);
    // The same configuration gives 0 in the test above, where the file is missing: the missing
    // list turns the setting off, a list that exists leaves it on.
    EXPECT_EQ(1, s.board.Cfg.CussBuffer);
    // No MURMURIX.LST was written here, and a missing action list gives five empty entries just as
    // a missing bad-word list does.
    EXPECT_EQ(std::vector<std::string>(5), s.lists.Actions);
    EXPECT_TRUE(logged("Opening " + dataDir() + "murmurix.bad..."));  // as it is on disk

    // An empty list file gives an empty list and leaves the setting alone.
    inst.write("DATA/MURMURIX.BAD", "");
    inst.write("DATA/MURMURIX.LST", "");
    test::FakePlatform fresh;
    fresh.env = platform.env;
    // A new session, because `s` still holds the words of the first run. A missing file and an
    // empty one must stay distinct: five empty entries for the first, none for the second.
    Session again(fresh);
    EXPECT_EQ(0, RunTrapped(again, [](Session& session) { RunStartup(session); }));
    EXPECT_TRUE(again.lists.BadWords.empty());
    EXPECT_TRUE(again.lists.Actions.empty());
    EXPECT_EQ(1, again.board.Cfg.CussBuffer);
}

TEST_F(StartupRun, ChatEnteredWithTheAllowance) {
    writeConfig({{9, "50"}});
    UserRecord known;  // a caller who has been here before goes straight to the chat
    known.RealName = "John Smith";
    known.Handle = "Johnny";
    known.LastDate = "06-15-2026";
    const UserBytes bytes = Encode(known);
    // The file is the one encoded record and nothing else, so the caller is its first user.
    inst.write("DATA/MURMURIX.USR", std::string(bytes.begin(), bytes.end()));
    // The key has to be queued before run(), which returns only when the visit is over. The length
    // 2 is needed because the sequence begins with a NUL, at which a plain C string would end.
    platform.fakeKeyboard.Press(std::string("\0\x44", 2));  // F10: the sysop ends the visit
    EXPECT_EQ(0, run());
    EXPECT_EQ(24570, s.time.AllowedTicks);  // 45 minutes at 50 per cent
    EXPECT_TRUE(shown("[97]22"));
    EXPECT_FALSE(shown("[98]"));
    EXPECT_EQ("Closing Log.", lastLogLine().substr(21)) << log() << screen();
    EXPECT_FALSE(nodeActive(1));
}

TEST_F(StartupRun, InitRunOpensTheSharedFilesAndEnds) {
    // A single line would stop a normal start with error 62 for a missing line, so reaching the
    // end shows that the file was left alone.
    inst.write("NODE/DOOR.SYS", "COM1:\r\n");  // not read in this mode
    // Goes through MurmurixMain with the word as an argument, so the fixture's session `s` takes
    // no part and only the platform and the files can be examined.
    EXPECT_EQ(0, MurmurixMain(platform, {"INIT"}));
    EXPECT_TRUE(shown("Opening DUMMY DOOR.SYS..."));
    EXPECT_FALSE(shown("Murmurix(tm)"));  // the chat is not entered
    std::string text = log();
    // Position 0 is required, not just presence: the rule of 78 signs opens the log of a fresh
    // installation.
    EXPECT_EQ(0u, text.find(std::string(78, '=') + "\r\n"));
    for (const char* line : {"Log Opened.", "MXHOME: ", "Opening Port #0 at 1"})
        EXPECT_NE(std::string::npos, text.find(std::string(" ") + line)) << line;
    EXPECT_TRUE(logged("Opening " + dataDir() + "MURMURIX.DAT..."));
    EXPECT_EQ("Closing Log.", lastLogLine().substr(21));
    EXPECT_TRUE(nodeActive(1));  // the entry stays until the node's next start
}

// The data directory configured in another case than it has on disk, and without its texts:
// every line names the directory as it is, the missing file as the door looks for it.
TEST_F(StartupRun, AMissingFileIsNamedWithTheRealPath) {
    // The directory on disk is DATA. The configured spelling does not exist, so the start has to
    // find the real one without regard to case.
    writeConfig({{6, inst.dir().path() + "/data"}});
    writeDoorSys({{1, "COM1:"}});
    ASSERT_EQ(0, unlink(inst.dir().file("DATA/MURMURIX.DAT").c_str()));
    const std::string real = inst.dir().file("DATA") + "/";
    EXPECT_EQ(0, run());
    // One failure is told three ways: the sysop gets the full path on the error stream, the caller
    // a sentence without any path, and the log the name being opened followed by the error.
    EXPECT_EQ("murmurix: node 1: " + real + "MURMURIX.DAT not found; the chat does not start\n",
              platform.errors);
    EXPECT_EQ("\r\nSorry, the chat is not available now.\r\n", platform.fakePort.Sent());
    EXPECT_TRUE(shown("Opening " + real + "MURMLOG!.1..."));
    EXPECT_TRUE(logged("Opening " + real + "MURMURIX.DAT..."));
    EXPECT_TRUE(logged("Error: File Not Found."));
    EXPECT_FALSE(nodeActive(1));
    // Creating the directory as configured would split the data between "data" and "DATA".
    EXPECT_FALSE(std::filesystem::exists(inst.dir().file("data")));  // nothing made beside it
}

TEST_F(StartupRun, BrokenDropFileNamesTheLine) {
    // Eighteen lines, ending just before the minutes left. They end in LF alone, where
    // writeDoorSys uses CR LF; both are read.
    inst.write("NODE/DOOR.SYS",
               "COM1:\n19200\n8\n1\n19200\nY\nY\nY\nY\nJohn Smith\nX\nX\nX\nX\nX\n1\nX\n1\n");
    EXPECT_EQ(0, run());
    EXPECT_TRUE(shown("ERROR:  62"));
    EXPECT_TRUE(shown("DOOR.SYS: line 19 (minutes left) is missing; the file has 18 lines"));
    EXPECT_EQ(
        "murmurix: Error 62: DOOR.SYS: line 19 (minutes left) is missing; the file has 18 lines; "
        "the chat does not start\n",
        platform.errors);
    EXPECT_EQ("\r\nSorry, the chat is not available now.\r\n", platform.fakePort.Sent());

    // Without the trap: reported on standard error, a failing exit code, no clean-up.
    test::FakePlatform fresh;
    fresh.env = platform.env;
    Session untrapped(fresh);
    // The word has to take effect before the drop file is read, because reading it is what fails
    // in this run.
    untrapped.args = {"noerr"};
    EXPECT_NE(0, RunTrapped(untrapped, [](Session& session) { RunStartup(session); }));
    EXPECT_TRUE(untrapped.board.retry.TrapOff);
    EXPECT_NE(std::string::npos, fresh.errors.find("DOOR.SYS: line 19 (minutes left) is missing"));
    EXPECT_EQ(std::string::npos, fresh.model.Text().find("ERROR:"));
}

TEST_F(StartupRun, ARemoteCallerHearsOfEveryFailureAndTheSysopReadsWhereItIs) {
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::string error;  // the line on standard error
        std::string caller;
    };
    const std::string sorry = "\r\nSorry, the chat is not available now.\r\n";
    // A message names the node once the drop file has given it; the first row has no drop file and
    // so no number. The barred caller gets the board's own text and then the general sentence, the
    // 7-bit caller gets nothing.
    const Case cases[] = {
        {"no drop file", [this] { inst.write("NODE/DOOR.SYS", ""), unlink("DOOR.SYS"); },
         "murmurix: no DOOR.SYS or DOOR32.SYS in " + inst.dir().file("NODE") +
             "; the chat does not start\n",
         sorry},
        {"MXHOME pointing nowhere", [this] { platform.env["MXHOME"] = "/nowhere"; },
         "murmurix: node 1: /nowhere/MURMURIX.CFG not found (MXHOME=/nowhere); the chat does not "
         "start\n",
         sorry},
        {"a bad configuration line",
         [this] {
             // The number does not fit 16 signed bits, and the message quotes the text as it
             // stands in the file together with the line and its meaning.
             writeConfig({{2, "99999"}});
         },
         "murmurix: node 1: Error 6: " + inst.dir().file("HOME") +
             "/MURMURIX.CFG: line 2 (number of nodes) holds \"99999\", which does not fit "
             "-32768 to 32767; the chat does not start\n",
         sorry},
        {"a barred caller",
         [this] {
             inst.write("DATA/BADUSERS.LST", "JOHN SMITH\r\n");
             inst.write("DATA/BADUSER.BBS", "Go away.\r\n");
         },
         "murmurix: node 1: John Smith is listed in " + DirPrefix(inst.dataPath()) +
             "BADUSERS.LST; the caller goes back to the board\n",
         "Go away.\r\n" + sorry},
        {"a 7-bit caller",
         [this] {
             writeDoorSys({{1, "COM1:"}, {20, "7E"}});
         },
         "murmurix: node 1: the drop file names a 7-bit caller (7E), whom the chat does not "
         "serve\n",
         ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Everything a row may have changed is put back first, and `arrange` comes last: it edits
        // the files and the platform's environment, so a reset after it would undo the row.
        writeConfig({});
        writeDoorSys({{1, "COM1:"}});
        inst.write("DATA/BADUSERS.LST", "");
        // Assigned in place rather than built as a new variable, because the `arrange` functions
        // reach the platform through the fixture.
        platform = test::FakePlatform();
        platform.env["MXHOME"] = inst.dir().file("HOME");
        c.arrange();
        Session run(platform);
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        EXPECT_EQ(c.error, platform.errors);
        EXPECT_EQ(c.caller, platform.fakePort.Sent());
        // The port may have been opened just to deliver the sentence; it must not be left active
        // afterwards.
        EXPECT_FALSE(run.connection.PortActive);
    }
}

TEST_F(StartupRun, TheCallersPortFromTheDropFileAndTheEnvironment) {
    int pair[2];
    // A handle from the drop file is accepted only if it is an open socket of this process, so the
    // test needs a real one. Both ends stay open until the last row has run.
    ASSERT_EQ(0, socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair));
    struct Case {
        const char* name;
        std::string commType, handle, mxport, mxcharset, option;
        int socketHandle;
        Charset charset;
        bool ask;
        std::string error;
    };
    const std::string socket = std::to_string(pair[0]);
    // For the charset, the option goes before MXCHARSET, and cp437 is the fallback. "auto" also
    // starts from cp437 but sets the request to ask the caller. A socketHandle of -1 means that no
    // socket is used, either because MXPORT decided otherwise or because the handle was not
    // usable.
    const Case cases[] = {
        {"DOOR32.SYS with the caller's socket", "2", socket, "", "", "", pair[0], Charset::Cp437,
         false, ""},
        {"MXPORT still decides", "2", socket, "stdio", "utf8", "", -1, Charset::Utf8, false, ""},
        {"a handle that is no socket here", "2", "250", "", "", "auto", -1, Charset::Cp437, true,
         "murmurix: node 1: DOOR32.SYS names socket handle 250, which is not an open socket of "
         "this process; the caller is taken to be on standard input and output\n"},
        {"the option before MXCHARSET", "1", "1", "", "utf8", "cp437", -1, Charset::Cp437, false,
         ""},
        {"MXCHARSET not understood", "1", "1", "", "latin1", "", -1, Charset::Cp437, false,
         "murmurix: node 1: MXCHARSET=latin1 is none of cp437, utf8 and auto; the caller gets "
         "cp437\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        inst.write("NODE/DOOR.SYS", "");
        // The fixture's DOOR.SYS has to go, so that DOOR32.SYS is the drop file left in the
        // directory.
        unlink("DOOR.SYS");
        inst.write("NODE/DOOR32.SYS", c.commType + "\n" + c.handle +
                                          "\n38400\nBBS\n1\nJohn Smith\nJohnny\n10\n1\n1\n1\n");
        test::FakePlatform fresh;
        fresh.env = platform.env;
        fresh.env["MXPORT"] = c.mxport;
        fresh.env["MXCHARSET"] = c.mxcharset;
        Session run(fresh);
        // Set directly in the session, because this run starts at RunStartup and no command line
        // is parsed.
        run.options.Charset = c.option;
        EXPECT_EQ(0, RunTrapped(run, [](Session& session) { RunStartup(session); }));
        EXPECT_EQ(c.socketHandle, fresh.openedWith.socketHandle);
        EXPECT_EQ(c.charset, fresh.openedWith.charset);
        EXPECT_EQ(c.ask, fresh.openedWith.askCharset);
        EXPECT_TRUE(fresh.openedWith.ansi);
        EXPECT_EQ(c.error, fresh.errors);
        // DOOR32.SYS has no line for the page length, so the session must not believe that one was
        // given.
        EXPECT_FALSE(run.drop.PageLengthGiven);
    }
    close(pair[0]);
    close(pair[1]);
    unlink("DOOR32.SYS");
}

TEST_F(StartupRun, ANamedConsoleGivesTheLocalKeyboard) {
    UserRecord known;
    known.RealName = "John Smith";
    known.Handle = "Johnny";
    known.LastDate = "06-15-2026";
    const UserBytes bytes = Encode(known);
    inst.write("DATA/MURMURIX.USR", std::string(bytes.begin(), bytes.end()));
    // A remote caller, so the local keyboard below cannot come from local mode.
    writeDoorSys({{1, "COM1:"}});
    // NODEINFO.DAT is empty, so the board's flags say nothing; the console's F10 still counts.
    platform.consoleAttached = true;
    platform.fakeKeyboard.Press(std::string("\0\x44", 2));
    EXPECT_EQ(0, run());
    EXPECT_TRUE(s.connection.LocalKeyboard);
    // Forced is the sysop's F10. Had the console's key been ignored, the chat would not have ended
    // in this way.
    EXPECT_EQ(ChatExit::Forced, s.chat.exit);
}

TEST_F(StartupRun, ConfigNumberTooLarge) {
    // Above 32767, the largest value the line may hold.
    writeConfig({{2, "99999"}});
    EXPECT_EQ(0, run());
    EXPECT_TRUE(shown("ERROR:  6"));
    EXPECT_TRUE(shown("MURMURIX.CFG: line 2 (number of nodes) holds")) << screen();
    // The configuration names the data directory, so a start that fails while reading it has no
    // log to write to; the screen is where the error shows.
    EXPECT_EQ("", log());
}

}  // namespace
}  // namespace mx
