// A sysop and two callers on one installation, their chat loops stepped pass by pass: what
// the sysop's commands do to the other nodes and to the shared files, and what each caller's
// terminal shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <vector>

#include "chat/chat_loop.h"
#include "files/config.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/rooms_users.h"
#include "platform/platform.h"
#include "startup/error_trap.h"
#include "startup/startup.h"
#include "support/corrupt_inputs.h"
#include "support/installation.h"
#include "support/required_tools.h"
#include "support/user_file.h"
#include "support/vterm_screen.h"
#include "terminal/connection.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;
using test::VtermScreen;

// Node 3's handle begins with DEBUG, so a caller who is no sysop and types /debug whispers.
const std::vector<test::KnownUser> kPeople = {
    {"Sue Sysop", "Sue", 'F'},
    {"Ann Smith", "Ann", 'F'},
    {"Dave Bugg", "Debugger", 'M'},
};

std::string userFile() { return test::UserFileBytes(kPeople); }

Installation::Options options() {
    Installation::Options o;
    o.maxNodes = 4;
    o.nodeInfoBytes = test::NodeInfoSize(4);
    o.sysops = {"sue sysop"};
    return o;
}

// One node in the chat: a known caller whose terminal is a fake port shown by an emulator.
struct ChatNode {
    ChatNode(const Installation& inst, int n, std::shared_ptr<test::FakeClock> clock)
        : node(inst, n, kPeople[n - 1].name, clock) {}

    void enter() {
        Session& s = node.s;
        node.open();
        node.platform.useFakePortInLocalMode = true;
        PortOpen(s, PortSettings{});
        s.connection.PortActive = true;
        // Long enough that no time-out or time limit interferes while the test steps.
        s.board.Cfg.SimpleTimeOut = 120;
        s.board.Cfg.ComplexTimeOut = 32000;
        s.time.StartTick = s.platform.clock().Ticks();
        s.time.AllowedTicks = 600 * static_cast<int32_t>(kTicksPerMinute);
    }

    /// What the caller's terminal has received so far.
    const VtermScreen& screen() {
        terminal.Feed(node.platform.fakePort.Take());
        return terminal;
    }
    void type(std::string_view keys) { node.platform.fakePort.Feed(keys); }
    bool hasWork() {
        return !node.platform.fakePort.input.empty() || node.s.ring.MessagePending() > 0;
    }

    TestNode node;
    VtermScreen terminal{25, 80};
    bool running = true;
    ChatExit exit = ChatExit::None;
    int abortCode = 0;  // the run-time error that ended the visit, if one did
};

class SysopScenario : public ::testing::Test {
protected:
    SysopScenario() : inst(options()) {
        inst.write("DATA/MURMURIX.USR", userFile());
        std::filesystem::create_directories(inst.dir().file("NODE"));
        saved = getcwd(nullptr, 0);
        EXPECT_EQ(0, chdir(inst.dir().file("NODE").c_str()));  // where MURMURIX.REC goes
        auto clock = std::make_shared<test::FakeClock>();
        for (int n = 1; n <= 3; ++n) nodes.push_back(std::make_unique<ChatNode>(inst, n, clock));
    }
    ~SysopScenario() override {
        EXPECT_EQ(0, chdir(saved));
        free(saved);
    }

    void SetUp() override {
        MX_REQUIRE_VTERM();
        // Everybody is in the files before anybody enters, so each reads every entrance.
        for (auto& n : nodes) n->enter();
        for (auto& n : nodes) ChatEntry(n->node.s);
        settle();
        ASSERT_TRUE(sysop().node.s.caller.SysopFlag);
        ASSERT_FALSE(ann().node.s.caller.SysopFlag);
    }

    ChatNode& sysop() { return *nodes[0]; }
    ChatNode& ann() { return *nodes[1]; }
    ChatNode& dave() { return *nodes[2]; }

    /// Steps every running node until none has a key or a message left to handle.
    void settle() {
        for (int round = 0; round < 2000; ++round) {
            bool work = false;
            for (auto& n : nodes) {
                if (!n->running) continue;
                work = work || n->hasWork();
                try {
                    if (!ChatPass(n->node.s)) {
                        n->running = false;
                        n->exit = n->node.s.chat.exit;
                    }
                } catch (const RunError& e) {
                    n->running = false;
                    n->abortCode = e.code;
                }
            }
            if (!work) return;
        }
        ADD_FAILURE() << "the nodes never settled";
    }

    void say(ChatNode& n, std::string_view line) {
        n.type(std::string(line) + "\r");
        settle();
    }

    static bool hasLines(const VtermScreen& screen, const std::vector<std::string>& block) {
        std::vector<std::string> lines = screen.History();
        return std::search(lines.begin(), lines.end(), block.begin(), block.end()) != lines.end();
    }

    bool nodeActive(int n) {
        NodeRecord r;
        r = ReadNode(sysop().node.s.board, n);
        return r.Active == 1;
    }

    Installation inst;
    std::vector<std::unique_ptr<ChatNode>> nodes;
    char* saved = nullptr;
};

TEST_F(SysopScenario, RecordKeepsTheTextWithoutColourCodes) {
    say(sysop(), "/record");
    say(sysop(), "/debug");  // "@0F@ON": a colour code in front of the text
    say(ann(), "anybody there?");
    say(sysop(), "/record");

    const std::string rec = inst.read("NODE/MURMURIX.REC");
    EXPECT_EQ(0u, rec.find("Starting...\r\n")) << rec;
    ASSERT_GE(rec.size(), 13u);
    EXPECT_EQ("Stopping...\r\n", rec.substr(rec.size() - 13)) << rec;
    EXPECT_NE(std::string::npos, rec.find("\r\nON\r\n")) << rec;
    EXPECT_NE(std::string::npos, rec.find("[49]Annanybody there?")) << rec;
    // No colour sequence and no code text; the erasing of a half-typed line (ESC "[K") is
    // part of a recording.
    EXPECT_EQ(std::string::npos, rec.find("\x1b[0;")) << rec;
    EXPECT_EQ(std::string::npos, rec.find("\x1b[1;")) << rec;
    EXPECT_EQ(std::string::npos, rec.find('@')) << rec;

    const VtermScreen& screen = sysop().screen();
    EXPECT_TRUE(screen.Contains("Starting..."));
    EXPECT_TRUE(screen.Contains("Stopping..."));
}

TEST_F(SysopScenario, DebugShowsOtherRoomsAndOthersWhispers) {
    say(dave(), "/ann before the sysop looks");
    EXPECT_TRUE(ann().screen().Contains("[50]Debuggerbefore the sysop looks"));
    EXPECT_FALSE(sysop().screen().Contains("before the sysop looks"));

    say(sysop(), "/debug");
    // The command's empty line ends the echoed line.
    EXPECT_TRUE(hasLines(sysop().screen(), {"[60]/debug", "ON"}));
    say(dave(), "/ann psst");
    EXPECT_TRUE(sysop().screen().Contains("[49]Debugger[69]Annpsst"));
    EXPECT_TRUE(ann().screen().Contains("[50]Debuggerpsst"));

    say(ann(), "/j");  // Ann goes to her own room, room 2
    ASSERT_EQ(2, ann().node.s.MyNode.Room);
    say(ann(), "hello from my room");
    EXPECT_TRUE(sysop().screen().Contains("[68]Ann[49]Annhello from my room"));
    EXPECT_FALSE(dave().screen().Contains("hello from my room"));

    say(sysop(), "/debug");
    EXPECT_TRUE(hasLines(sysop().screen(), {"[60]/debug", "OFF"}));
    say(ann(), "now unseen");
    EXPECT_FALSE(sysop().screen().Contains("now unseen"));
}

TEST_F(SysopScenario, HailIsAnsweredByARunningNodeOnly) {
    say(sysop(), "/hail 2");
    EXPECT_EQ(1, sysop().screen().CountLines("AWAKE RESPONSE FROM #2"));
    say(sysop(), "/hail 4");  // nobody runs on node 4
    EXPECT_EQ(0, sysop().screen().CountLines("AWAKE RESPONSE FROM #4"));
    EXPECT_FALSE(ann().screen().Contains("AWAKE"));
}

TEST_F(SysopScenario, BroadcastReachesEveryNodeTheSysopsToo) {
    say(ann(), "/j");  // in another room: a broadcast still reaches her
    say(sysop(), "/broadcast System going down at noon");
    for (auto& n : nodes) {
        SCOPED_TRACE(n->node.s.board.Node);
        EXPECT_TRUE(hasLines(n->screen(), {"[67]", "[66]System going down at noon", "[67]"}));
    }
}

TEST_F(SysopScenario, HideSignalsTheBoardAndClearsTheNode) {
    ASSERT_TRUE(nodeActive(3));
    ASSERT_EQ(3, ReadBoardByte(sysop().node.s.board, 3, BoardField::PageState));
    say(sysop(), "/hide 3");
    EXPECT_EQ(2, ReadBoardByte(sysop().node.s.board, 3, BoardField::PageState));
    EXPECT_EQ(1, ReadBoardByte(sysop().node.s.board, 3, BoardField::Activity));
    EXPECT_FALSE(nodeActive(3));
    EXPECT_TRUE(nodeActive(2));
    EXPECT_EQ(
        3, ReadBoardByte(sysop().node.s.board, 2, BoardField::PageState));  // nobody else's bytes
}

TEST_F(SysopScenario, ClearZeroDoesNothingAndARunningNodeIsNotCleared) {
    const std::string table = inst.read("RAM/MURMURIX.DTA");
    const std::string board = inst.read("BOARD/NODEINFO.DAT");
    say(sysop(), "/clear 0");
    say(sysop(), "/clear");
    EXPECT_EQ(table, inst.read("RAM/MURMURIX.DTA"));
    EXPECT_EQ(board, inst.read("BOARD/NODEINFO.DAT"));
    // Node 3's door is running: its record stays, and the sysop reads why.
    say(sysop(), "/clear 3");
    EXPECT_TRUE(nodeActive(3));
    EXPECT_TRUE(sysop().screen().Contains("[253]3"));
}

TEST_F(SysopScenario, ZapOfTheSysopsOwnNodeEndsTheSysopsVisit) {
    say(sysop(), "/zap 1");
    EXPECT_FALSE(sysop().running);
    EXPECT_EQ(ChatExit::Removed, sysop().exit);
    EXPECT_TRUE(ann().running);
    EXPECT_TRUE(dave().running);
    EXPECT_TRUE(ann().screen().Contains("[100]Sue"));  // the FORCED notice
}

TEST_F(SysopScenario, EvacEndsAllThreeVisits) {
    say(sysop(), "/evac");
    for (auto& n : nodes) {
        SCOPED_TRACE(n->node.s.board.Node);
        EXPECT_FALSE(n->running);
        EXPECT_EQ(ChatExit::Evac, n->exit);
        EXPECT_TRUE(n->screen().Contains("[251]"));
    }
}

TEST_F(SysopScenario, DebugFromACallerWhoIsNoSysopIsAWhisper) {
    say(ann(), "/debug are you there");
    EXPECT_FALSE(ann().node.s.caller.DebugMode);
    EXPECT_TRUE(ann().screen().Contains("[55]3"));  // the whisper went to node 3
    EXPECT_TRUE(dave().screen().Contains("[50]Annare you there"));
    EXPECT_FALSE(ann().screen().Contains("ON"));
}

// Hands the caller's keys to the port once the program first waits for input, after
// start-up has flushed whatever arrived before.
class ScriptedPlatform : public test::FakePlatform {
public:
    void idle(uint32_t maxTicks) override {
        if (!script.empty()) {
            fakePort.Feed(script);
            script.clear();
            return;
        }
        FakePlatform::idle(maxTicks);
    }
    std::string script;
};

// SHOWCFG after a real start-up: a remote caller on a fake port, the configuration file
// switching the language filter on, and no MURMURIX.BAD.
TEST(SysopShowConfig, ShowsEveryFieldAsTheRunHoldsIt) {
    MX_REQUIRE_VTERM();
    Installation inst(options());
    inst.write("DATA/MURMURIX.USR", userFile());
    auto joined = [](const std::vector<std::string>& lines) {
        return test::JoinedLines(lines, "\r\n");
    };
    inst.write("HOME/MURMURIX.CFG", joined({inst.ramPath(),
                                            "4",
                                            "100",
                                            "120",
                                            "600",
                                            inst.dataPath(),
                                            inst.boardPath(),
                                            "ON",
                                            "90",
                                            "XON/XOFF",
                                            "OFF",
                                            "OFF",
                                            "ON",
                                            "ON",
                                            "ON",
                                            "ON",
                                            "OFF",
                                            "ON",
                                            "OFF",
                                            "7",
                                            "ON",
                                            "0",
                                            "0",
                                            "0",
                                            "0"}));
    inst.write(
        "NODE/DOOR.SYS",
        joined({"COM1:", "38400", "8",          "1",           "57600",    "Y",        "Y",
                "Y",     "Y",     "Sue Sysop",  "Springfield", "555-0100", "555-0101", "SECRET",
                "30",    "12",    "01-02-2024", "5400",        "45",       "GR",       "23",
                "Y",     "1",     "7",          "12-31-2030",  "4",        "N",        "0",
                "0",     "2048",  "12"}));
    char* saved = getcwd(nullptr, 0);
    ASSERT_EQ(0, chdir(inst.dir().file("NODE").c_str()));

    ScriptedPlatform platform;
    platform.env["MXHOME"] = inst.dir().file("HOME");
    platform.script = "/showcfg\r/sneakout\r";
    Session s(platform);
    s.args = {"nof"};
    int code = RunTrapped(s, [](Session& session) { RunStartup(session); });
    EXPECT_EQ(0, chdir(saved));
    free(saved);
    EXPECT_EQ(0, code);

    VtermScreen screen(25, 80);
    screen.Feed(platform.fakePort.Sent());
    // The first of the two empty lines ends the line the command was typed on.
    const std::vector<std::string> block = {
        "[60]/showcfg",
        "",
        "Configuration",
        "~~~~~~~~~~~~~",
        "Cfg.RamPath.........." + DirPrefix(ConfigPath(inst.ramPath())),
        "Cfg.MaxNodes.........4",
        "Cfg.MaxMsg...........100",
        "Cfg.SimpleTimeOut....120",
        "Cfg.ComplexTimeOut...600",
        "Cfg.DataPath........." + DirPrefix(ConfigPath(inst.dataPath())),
        "Cfg.MXPath..........." + DirPrefix(ConfigPath(inst.boardPath())),
        "Cfg.CussBuffer.......0",  // no MURMURIX.BAD: the filter is off whatever the file says
        "Cfg.TimePercent......90",
        "Cfg.HandShaking......1",
        "Cfg.StatusLine.......0",
        "Cfg.MaxGiveTime......-1",
        "Cfg.FileLocking......1",
        "Cfg.FileLogging......1",
        "Cfg.UseFOSSIL........0",  // the NOF switch
        "Cfg.GenderColor......1",
        "Cfg.DVSupport........0",
        "Cfg.HideReals........1",
        "Cfg.UseAlias.........0",
        "Cfg.RecentLines......7",
        "Cfg.NeutralPronouns..1",
        "",
    };
    std::vector<std::string> lines = screen.History();
    auto at = std::find(lines.begin(), lines.end(), block.front());
    ASSERT_NE(lines.end(), at) << screen.HistoryText();
    std::vector<std::string> shown(at, at + std::min<long>(lines.end() - at, block.size()));
    EXPECT_EQ(block, shown) << screen.HistoryText();
}

}  // namespace
}  // namespace mx
