/*
 * Tests the sysop's chat commands by running whole command lines and checking what they leave
 * behind: lines on the sysop's screen, messages in the shared ring, and bytes in the node table
 * and the board's node info file. A command is typed on node 1 and its effects are read mostly
 * through node 2 or straight from the files. Output and ring messages are both taken as they are
 * read, so each check sees just what happened since the previous one. Derived fixtures change the
 * size of the node info file or the current directory and reuse the same two nodes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <optional>

#include "chat/commands.h"
#include "chat/sysop_diagnostics.h"
#include "files/control_message.h"
#include "files/message_ring.h"
#include "files/node_info.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "ground/errors.h"
#include "support/installation.h"
#include "support/required_tools.h"
#include "support/vterm_screen.h"
#include "terminal/connection.h"
#include "terminal/output.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

using test::Installation;
using test::TestNode;

// The parts of a ring message these tests compare; the defaulted equality lets whole vectors of
// them go straight into EXPECT_EQ.
struct Sent {
    std::string text;
    int16_t target, room;
    bool operator==(const Sent&) const = default;
};

// Used by the test framework when a comparison fails. The control mark is swapped for a bar in a
// copy, so a message of type HAIL prints as "HAIL|" and the compared text stays as it was.
std::ostream& operator<<(std::ostream& out, const Sent& m) {
    std::string shown = m.text;
    for (char& c : shown)
        if (c == kControlMark) c = '|';
    return out << '"' << shown << "\" to " << m.target << " room " << m.room;
}

// Four nodes, so 1 to 4 are valid numbers and 5 is the first beyond them. The size of the node
// info file is the one thing fixtures vary; by default it covers all four nodes.
Installation::Options options(int64_t nodeInfoBytes = test::NodeInfoSize(4)) {
    Installation::Options o;
    o.maxNodes = 4;
    o.nodeInfoBytes = nodeInfoBytes;
    o.sysops = {"Sue Sysop"};
    return o;
}

// A sysop on node 1 and a caller on node 2, both entered into the shared files; the sysop's
// output goes to a fake port whose bytes a terminal emulator shows.
class SysopTable : public ::testing::Test {
protected:
    explicit SysopTable(Installation::Options o = options())
        : inst(o), sysop(inst, 1, "Sue Sysop"), ann(inst, 2, "Ann Smith") {
        sysop.open();
        ann.open();
        // Ann has her handle (a first-time caller's record says NEW.USER).
        ann.s.MyNode.Handle = PadTo("Ann", 16);
        // Setting the handle in memory is not enough: the sysop's commands look the name up in the
        // shared table, and answers such as "2 (Ann)" depend on this write.
        WriteNode(ann.s.board, 2, ann.s.MyNode);
        sysop.platform.useFakePortInLocalMode = true;
        PortOpen(sysop.s, PortSettings{});
        sysop.s.connection.PortActive = true;
        // A recognisable value that the /mem test expects back in its "Error Handler" line.
        sysop.s.trap.ErrorLevel = 3;
    }

    /// Runs a command line and returns the lines it showed the sysop.
    std::vector<std::string> run(std::string_view line) {
        RunCommand(sysop.s, line);
        // A marker behind the output keeps its trailing empty lines visible.
        OutText(sysop.s, "#END", LineEnd::NewLine);
        // A new screen for each call, fed only the bytes taken from the port now. Anything written
        // between two calls is therefore shown at the top of the second one's lines.
        test::VtermScreen screen(25, 80);
        screen.Feed(sysop.platform.fakePort.Take());
        std::vector<std::string> lines = screen.History();
        EXPECT_FALSE(lines.empty());
        // The expectation above does not stop the function, so the check is repeated before back()
        // is used.
        if (!lines.empty()) {
            EXPECT_EQ("#END", lines.back());
            lines.pop_back();
        }
        return lines;
    }

    /// The messages written to the ring since the last call, as node 2 reads them.
    std::vector<Sent> sent() {
        // Reading moves node 2's place in the ring, so a second call straight after returns
        // nothing. Callers rely on this to tie messages to one command.
        std::vector<Sent> out;
        MessageRecord m;
        while (ann.s.ring.MessagePending() > 0) {
            m = *ann.s.ring.ReadNextMessage();
            out.push_back({Trim(m.Text), m.TargetNode, m.TargetRoom});  // padded to 80 in the ring
        }
        return out;
    }

    // Reads the record afresh from the shared table through the sysop's node, not from either
    // node's copy in memory.
    bool active(int n) {
        NodeRecord r;
        r = ReadNode(sysop.s.board, n);
        return r.Active == 1;
    }

    void SetUp() override { MX_REQUIRE_VTERM(); }

    // Must stay ahead of the nodes: members are built in this order and destroyed in reverse, and
    // both nodes are constructed from the installation.
    Installation inst;
    TestNode sysop, ann;
};

// A control message's text is its type, the mark, then the argument; without an argument the mark
// still ends it.
std::string control(std::string type, std::string arg = {}) { return type + kControlMark + arg; }

TEST_F(SysopTable, NodeCommandsSendTheirMessagesAndSayWhatTheyDid) {
    // A room other than 0 tells apart messages that carry the sysop's room from /hail, which is
    // sent with room 0 whatever room the sysop is in.
    sysop.s.MyNode.Room = 3;
    const std::string noSuchNode = "[260]4";  // the nodes are 1 to 4
    struct Case {
        std::string line;
        std::optional<Sent> want;
        std::string answer;
    };
    // Fractions round before the node is looked up: 1.6 reaches node 2, while 2.6 becomes 3, a
    // valid but empty node, and so gets the 261 answer instead of 260. 40000 is more than a 16-bit
    // node number holds, and the run of nines more than 64 bits do; both must be refused as out of
    // range. The two spaces after /broadcast leave one in front of the text sent.
    const Case cases[] = {
        {"/hail 2", Sent{control("HAIL"), 2, 0}, "[262]2 (Ann)"},
        {"/HAIL 1.6", Sent{control("HAIL"), 2, 0}, "[262]2 (Ann)"},  // the nearest node
        {"/hail 4", std::nullopt, "[261]4"},                         // nobody there to answer
        {"/hail 0", std::nullopt, noSuchNode},
        {"/hail 0.3", std::nullopt, noSuchNode},  // in range, but rounds to no node
        {"/hail 5", std::nullopt, noSuchNode},
        {"/hail", std::nullopt, noSuchNode},
        {"/hail bob", std::nullopt, noSuchNode},
        {"/broadcast  Hello, all", Sent{control("BROADCAST", " Hello, all"), 0, 3}, ""},
        {"/evac", Sent{control("EVAC"), 0, 3}, ""},
        {"/drop 2", Sent{control("DROP USER"), 2, 3}, "[267]2 (Ann)"},
        {"/drop 3", std::nullopt, "[261]3"},
        {"/drop 9", std::nullopt, noSuchNode},
        {"/zap 1.6", Sent{control("REMOVE USER"), 2, 3}, "[266]2 (Ann)"},
        {"/zap 2.6", std::nullopt, "[261]3"},
        {"/zap 40000", std::nullopt, noSuchNode},
        {"/drop 99999999999999999999999", std::nullopt, noSuchNode},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        std::vector<std::string> lines = run(c.line);
        std::vector<std::string> want{""};  // the empty line first
        if (!c.answer.empty()) want.push_back(c.answer);
        EXPECT_EQ(want, lines);
        std::vector<Sent> got = sent();
        if (c.want) {
            EXPECT_EQ(std::vector<Sent>{*c.want}, got);
        } else {
            // The streamed front() is evaluated only when the expectation fails, that is, when
            // there is an element to show.
            EXPECT_TRUE(got.empty()) << got.front();
        }
    }
}

TEST_F(SysopTable, ANodeWhoseRecordIsGoneButWhoseProcessRunsIsStillReached) {
    // HIDE clears node 2's record; its process (ann, holding its alive lock) goes on.
    EXPECT_EQ((std::vector<std::string>{"", "[263]2 (Ann)"}), run("/hide 2"));
    ASSERT_FALSE(active(2));
    // The answer has no name now, because the handle was in the record that /hide cleared.
    EXPECT_EQ((std::vector<std::string>{"", "[262]2"}), run("/hail 2"));
    EXPECT_EQ((std::vector<std::string>{"", "[266]2"}), run("/zap 2"));
    // Only /hail and /zap sent something; /hide works on the files and puts no message in the
    // ring.
    EXPECT_EQ(2u, sent().size());
    // With nothing left to clear and no record to hide, CLEAR and HIDE say so.
    EXPECT_EQ((std::vector<std::string>{"", "[261]2"}), run("/clear 2"));
}

// Unlike /hail, /drop and /zap, these two do not round: 1.9 and 2.5 are refused, though 2.0 counts
// as whole. 65538 is 65536 + 2, which would turn into node 2 if it were cut to 16 bits before the
// range check.
TEST_F(SysopTable, HideAndClearTakeOnlyAWholeNodeNumberInRange) {
    // Sizes taken before any command, to show later that no argument makes a write land past the
    // end of either file.
    const int64_t tableBytes = static_cast<int64_t>(inst.read("RAM/MURMURIX.DTA").size());
    const int64_t infoBytes = static_cast<int64_t>(inst.read("BOARD/NODEINFO.DAT").size());
    struct Case {
        std::string arg;
        bool acts;
    };
    const Case cases[] = {
        {"2", true},    {"2.0", true}, {" 2", true},     {"2.5", false},
        {"1.9", false}, {"0", false},  {"", false},      {"two", false},
        {"5", false},   {"-2", false}, {"65538", false}, {"99999999999999999999999", false},
    };
    for (const char* word : {"/hide", "/clear"}) {
        const bool hide = std::string(word) == "/hide";
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(word) + " '" + c.arg + "'");
            // Each case may have cleared node 2, so its record and its board bytes are put back
            // before the next one.
            WriteNode(ann.s.board, 2, ann.s.MyNode);  // node 2 back in the chat, marked by its copy
            MarkInChat(ann.s.board);
            ASSERT_TRUE(active(2));

            const std::string answer = !c.acts ? "[260]4" : hide ? "[263]2 (Ann)" : "[265]2 (Ann)";
            EXPECT_EQ((std::vector<std::string>{"", answer}), run(std::string(word) + " " + c.arg));

            EXPECT_EQ(!c.acts, active(2));
            EXPECT_TRUE(active(1));
            // Both commands clear the node's record, but only a /hide that acts changes the
            // board's bytes, to 2 and 1. After /clear or a refused argument they keep the 3 and 6
            // they had before.
            const bool signalled = hide && c.acts;
            EXPECT_EQ(signalled ? 2 : 3, ReadBoardByte(sysop.s.board, 2, BoardField::PageState));
            EXPECT_EQ(signalled ? 1 : 6, ReadBoardByte(sysop.s.board, 2, BoardField::Activity));
            EXPECT_EQ(tableBytes, static_cast<int64_t>(inst.read("RAM/MURMURIX.DTA").size()));
            EXPECT_EQ(infoBytes, static_cast<int64_t>(inst.read("BOARD/NODEINFO.DAT").size()));
            EXPECT_TRUE(sent().empty());
        }
    }
    // An empty node: nothing to hide or clear, and nothing is written.
    for (const char* word : {"/hide 3", "/clear 3"}) {
        SCOPED_TRACE(word);
        EXPECT_EQ((std::vector<std::string>{"", "[261]3"}), run(word));
        EXPECT_EQ(0, ReadBoardByte(sysop.s.board, 3, BoardField::PageState));
    }
}

// A board whose NODEINFO.DAT describes only node 1, and one whose file is empty.
class SysopTableSmallBoard : public SysopTable {
protected:
    // The file has room for node 1 alone, so node 2's entry would lie beyond its end.
    SysopTableSmallBoard() : SysopTable(options(test::NodeInfoSize(1))) {}
};
class SysopTableNoBoard : public SysopTable {
protected:
    SysopTableNoBoard() : SysopTable(options(0)) {}
};

TEST_F(SysopTableSmallBoard, HideClearsTheNodeButNeverGrowsTheBoardsFile) {
    // Compares the whole contents, so a changed byte in node 1's entry would fail the test as well
    // as a longer file.
    const std::string before = inst.read("BOARD/NODEINFO.DAT");
    run("/hide 2");
    EXPECT_FALSE(active(2));
    EXPECT_EQ(before, inst.read("BOARD/NODEINFO.DAT"));
}

TEST_F(SysopTableNoBoard, HideWithoutNodeInfoOnlyClears) {
    ASSERT_FALSE(sysop.s.board.nodeInfo.NodeInfoAvailable);
    // With no node info the answer is 264 in place of 263, and the node's record is cleared all
    // the same.
    EXPECT_EQ((std::vector<std::string>{"", "[264]2 (Ann)"}), run("/hide 2"));
    EXPECT_FALSE(active(2));
    EXPECT_EQ("", inst.read("BOARD/NODEINFO.DAT"));
}

// RECORD writes MURMURIX.REC in the current directory.
class SysopRecording : public SysopTable {
protected:
    SysopRecording() {
        std::filesystem::create_directories(inst.dir().file("NODE"));
        // With a null buffer getcwd allocates the result itself, so the destructor has to free it.
        saved = getcwd(nullptr, 0);
        EXPECT_EQ(0, chdir(inst.dir().file("NODE").c_str()));
    }
    ~SysopRecording() override {
        // Runs before the base class's members are destroyed, so the process has left the
        // installation's directory by the time the installation goes.
        EXPECT_EQ(0, chdir(saved));
        free(saved);
    }
    std::string recording() const { return inst.read("NODE/MURMURIX.REC"); }
    char* saved = nullptr;
};

TEST_F(SysopRecording, EachStretchRunsFromStartingToStoppingAndIsAppended) {
    const std::string where = inst.dir().file("NODE/MURMURIX.REC");
    EXPECT_EQ((std::vector<std::string>{"", "Starting...", "[270]" + where}), run("/record"));
    EXPECT_TRUE(sysop.s.output.Recording);
    OutText(sysop.s, "@0C@in @0F@colour", LineEnd::NewLine);
    // "in colour" was written between the two calls and so comes out ahead of this command's own
    // lines.
    EXPECT_EQ((std::vector<std::string>{"in colour", "", "Stopping...", "[271]" + where}),
              run("/record"));
    EXPECT_FALSE(sysop.s.output.Recording);
    OutText(sysop.s, "not recorded", LineEnd::NewLine);

    // Recording begins after the command's leading empty line and ends before the 271 line, so
    // neither is in the file. The marker from the first run is, since recording was already on,
    // and the colour codes are left out.
    const std::string first =
        "Starting...\r\n[270]" + where + "\r\n#END\r\nin colour\r\n\r\nStopping...\r\n";
    EXPECT_EQ(first, recording());
    // A second start and stop with nothing said in between; the first stretch must still stand in
    // front of it.
    run("/record");
    run("/record");
    EXPECT_EQ(first + "Starting...\r\n[270]" + where + "\r\n#END\r\n\r\nStopping...\r\n",
              recording());
}

TEST_F(SysopRecording, AFileThatCannotBeOpenedIsToldAndTheChatGoesOn) {
    // A directory under the recording's own name makes opening the file fail, even for root.
    std::filesystem::create_directories(inst.dir().file("NODE/MURMURIX.REC"));
    const std::vector<std::string> lines = run("/record");
    ASSERT_EQ(2u, lines.size());
    EXPECT_EQ(0u, lines[1].find("[272]cannot open ")) << lines[1];
    EXPECT_NE(std::string::npos, lines[1].find("MURMURIX.REC")) << lines[1];
    EXPECT_FALSE(sysop.s.output.Recording);
}

TEST_F(SysopTable, TogglesAndLeaving) {
    EXPECT_EQ((std::vector<std::string>{"", "ON", "[268]"}), run("/debug"));
    EXPECT_TRUE(sysop.s.caller.DebugMode);
    EXPECT_EQ((std::vector<std::string>{"", "OFF", "[269]"}), run("/Debug"));
    EXPECT_FALSE(sysop.s.caller.DebugMode);

    EXPECT_EQ((std::vector<std::string>{"", "DesqView Version: -1"}), run("/desqview"));

    EXPECT_EQ(ChatExit::None, sysop.s.chat.exit);
    EXPECT_EQ((std::vector<std::string>{"", "SNEAKING OUT..."}), run("/sneakout"));
    EXPECT_EQ(ChatExit::SneakOut, sysop.s.chat.exit);
    EXPECT_TRUE(sent().empty());
}

TEST(VersionText, DecimalWithoutSpaces) {
    EXPECT_EQ("-1", VersionText(-1.0f));
    EXPECT_EQ("2", VersionText(2.0f));
    EXPECT_EQ("2.6", VersionText(2.6f));
}

// The number behind a label, when the rest of the line is decimal digits and nothing else.
std::optional<int64_t> figureAfter(const std::string& line, std::string_view label) {
    // rfind from position 0 only matches at the start of the line. A line that is the label alone
    // has no figure and gives nothing, as does a sign or a space among the digits.
    if (line.rfind(label, 0) != 0 || line.size() == label.size()) return std::nullopt;
    std::string digits = line.substr(label.size());
    if (digits.find_first_not_of("0123456789") != std::string::npos) return std::nullopt;
    return std::stoll(digits);
}

TEST_F(SysopTable, MemShowsRealFiguresAndTheCounters) {
    // Values set here come back in the expected lines below: 17 as CurrMsg, 2 as the sharing
    // errors, and the date and time joined by a space.
    sysop.s.ring.MoveTo(17);
    sysop.s.board.retry.ShareErrors = 2;
    sysop.s.board.retry.LastShareDate = "06-14-2026";
    sysop.s.board.retry.LastShareTime = "23:59:58";
    std::vector<std::string> lines = run("/mem");
    const std::vector<std::string> fixed = {
        "",
        "",
        "Free Space",
        "~~~~~~~~~~",
        "",
        "",
        "",
        "Messaging",
        "~~~~~~~~~",
        "CurrMsg.......17",
        "IdxTimeOuts...0",
        "",
        "Error Handler",
        "~~~~~~~~~~~~~",
        "Error Handler......3",
        "Sharing Errors.....2",
        "Last Share Error...06-14-2026 23:59:58",
        "",
    };
    ASSERT_EQ(fixed.size(), lines.size());
    for (size_t i = 0; i < lines.size(); ++i) {
        SCOPED_TRACE(i);
        // These two lines hold memory figures that differ from run to run; their places in the
        // list are blank and they are checked by label and digits below.
        if (i == 4 || i == 5) continue;
        EXPECT_EQ(fixed[i], lines[i]);
    }
    std::optional<int64_t> largest = figureAfter(lines[4], "Largest...");
    // Has to stop the test, because the value is dereferenced next.
    ASSERT_TRUE(largest) << lines[4];
    EXPECT_GT(*largest, 0);
    EXPECT_TRUE(figureAfter(lines[5], "Heap......")) << lines[5];
}

}  // namespace
}  // namespace mx
