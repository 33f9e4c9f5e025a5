// Two murmurix processes on one installation, each with its caller on a pseudo-terminal; what
// the callers see is read from a terminal emulator's screen.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "files/rooms_users.h"
#include "support/pty_node.h"
#include "support/temp_dir.h"
#include "util/strings.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::PtyNode;
using test::TempDir;
using test::VtermScreen;

std::string binaryDir() {
    const char* env = std::getenv("MX_BINARY_DIR");
    return env && *env ? env : MX_BINARY_DIR;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

std::string lines(const std::vector<std::string>& list) {
    std::string out;
    for (const std::string& l : list) out += l + "\r\n";
    return out;
}

// An installation as a board would have it: MURMURIX.CFG in the home directory naming
// C:\RAM\, C:\DATA\ and C:\BOARD\ on a drive mapped to the temporary directory, the shipped
// text table, two registered callers, and one working directory with DOOR.SYS per node.
class TwoNodeInstallation {
public:
    TwoNodeInstallation() {
        dir.write("MURMURIX.CFG",
                  lines({"C:\\RAM\\", "4",   "100",  "60",  "600", "C:\\DATA\\", "C:\\BOARD\\",
                         "OFF",       "100", "NONE", "ON",  "30",  "ON",         "ON",
                         "OFF",       "OFF", "OFF",  "OFF", "OFF", "0",          "0",
                         "0",         "0",   "0",    "0"}));
        dir.write("DATA/MURMURIX.DAT", readFile(binaryDir() + "/data/MURMURIX.DAT"));
        dir.write("BOARD/NODEINFO.DAT", "");
        std::filesystem::create_directories(dir.file("RAM"));
        addUser("ANN SMITH", "Ann", 'F');
        addUser("BOB JONES", "Bob", 'M');
        dropFile(1, "ANN SMITH");
        dropFile(2, "BOB JONES");
    }

    bool complete() const {
        return std::filesystem::exists(binaryDir() + "/murmurix") &&
               !dir.read("DATA/MURMURIX.DAT").empty();
    }

    std::unique_ptr<PtyNode> start(int node) const {
        PtyNode::Options o;
        o.program = binaryDir() + "/murmurix";
        o.cwd = dir.file("NODE" + std::to_string(node));
        o.env = {{"MXHOME", dir.path()}, {"MXDRIVE_C", dir.path()}, {"MXPORT", "stdio"}};
        return std::make_unique<PtyNode>(o);
    }

    TempDir dir;

private:
    void addUser(const std::string& name, const std::string& handle, char gender) {
        UserRecord u;
        u.RealName = PadTo(name, 25);
        u.Handle = PadTo(handle, 16);
        u.ActionsOn = 'Y';
        u.LastDate = "01-01-2026";
        u.Gender = gender;
        u.Spare = std::string(11, ' ');
        UserBytes b = Encode(u);
        dir.write("DATA/MURMURIX.USR",
                  dir.read("DATA/MURMURIX.USR") + std::string(b.begin(), b.end()));
    }

    // A remote caller on COM1, 60 minutes left, ANSI colour, 25 lines a page.
    void dropFile(int node, const std::string& name) {
        dir.write("NODE" + std::to_string(node) + "/DOOR.SYS", lines({"COM1:",
                                                                      "38400",
                                                                      "8",
                                                                      std::to_string(node),
                                                                      "38400",
                                                                      "Y",
                                                                      "Y",
                                                                      "Y",
                                                                      "Y",
                                                                      name,
                                                                      "Springfield",
                                                                      "555-0100",
                                                                      "555-0101",
                                                                      "secret",
                                                                      "10",
                                                                      "0",
                                                                      "01-01-2026",
                                                                      "3600",
                                                                      "60",
                                                                      "GR",
                                                                      "25",
                                                                      "N",
                                                                      "",
                                                                      "N",
                                                                      "",
                                                                      "0",
                                                                      "N",
                                                                      "0",
                                                                      "0",
                                                                      "0",
                                                                      "0"}));
    }
};

// The row of the screen that shows text; 0 when it is not on the screen.
int rowOf(const VtermScreen& screen, const std::string& text) {
    for (int r = 1; r <= screen.rows(); ++r)
        if (screen.FindInRow(r, text) > 0) return r;
    return 0;
}

TEST(ChatEndToEnd, ALineTypedOnOneNodeIsShownOnTheOtherAndQuitIsAnnounced) {
    if (!VtermScreen::Available()) GTEST_SKIP() << "no terminal emulator";
    TwoNodeInstallation inst;
    ASSERT_TRUE(inst.complete()) << "murmurix and data/MURMURIX.DAT are built into " << binaryDir();

    auto ann = inst.start(1);
    // Ann's prompt is the last thing on her screen once she is in the chat.
    auto atPrompt = [](const VtermScreen& s) { return s.Row(s.CursorRow()) == ">"; };
    ASSERT_TRUE(ann->WaitFor(atPrompt, 10s)) << ann->output();
    auto bob = inst.start(2);
    ASSERT_TRUE(ann->WaitForText("* Bob has entered the chat.", 10s))
        << ann->screen().HistoryText();

    ann->Type("hello from node one\r");
    ASSERT_TRUE(bob->WaitForText("Ann> hello from node one", 10s)) << bob->screen().HistoryText();
    const VtermScreen& seen = bob->screen();
    int row = rowOf(seen, "Ann> hello from node one");
    ASSERT_GT(row, 0);
    EXPECT_EQ(1, seen.FindInRow(row, "Ann> hello from node one"));  // the line starts at column 1
    EXPECT_EQ(6 + 8, seen.ForegroundAt(row, 1));  // the handle in bright cyan (ANSI colour 6, bold)
    // Bob's prompt comes back under the line, ready for his typing.
    EXPECT_TRUE(bob->WaitFor(atPrompt, 5s)) << seen.Text();
    EXPECT_FALSE(ann->screen().Contains("Ann> hello from node one"));  // not echoed as received

    bob->Type("/quit\r");
    EXPECT_TRUE(bob->WaitForText("Thanks for chatting. Goodbye!", 10s))
        << bob->screen().HistoryText();
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
    EXPECT_TRUE(ann->WaitForText("* Bob has left the chat.", 10s)) << ann->screen().HistoryText();

    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));
    // Both left the node table: nobody is listed as active.
    std::string table = inst.dir.read("RAM/MURMURIX.DTA");
    ASSERT_GE(table.size(), 128u);
    EXPECT_EQ(0, table[1]);
    EXPECT_EQ(0, table[64 + 1]);
}

}  // namespace
}  // namespace mx
