// A first-time caller on a pseudo-terminal: registration from the handle question to the
// first chat prompt, the configuration menu, then a room of their own, a second caller
// invited into it and an action from the shipped list.  What the callers see is read from a
// terminal emulator's screen.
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

// The shipped installation (texts, screens, action and bad-word lists) on a drive mapped to a
// temporary directory, with one registered caller, Bob; Ann Lee calls for the first time.
class BoardInstallation {
public:
    BoardInstallation() {
        dir.write("MURMURIX.CFG",
                  lines({"C:\\RAM\\", "4",   "100",  "60",  "600", "C:\\DATA\\", "C:\\BOARD\\",
                         "ON",        "100", "NONE", "ON",  "30",  "ON",         "ON",
                         "OFF",       "ON",  "OFF",  "OFF", "OFF", "0",          "0",
                         "0",         "0",   "0",    "0"}));
        dir.write("DATA/MURMURIX.DAT", readFile(binaryDir() + "/data/MURMURIX.DAT"));
        for (const auto& entry : std::filesystem::directory_iterator(MX_SOURCE_DIR "/data")) {
            const std::string ext = entry.path().extension().string();
            if (ext == ".BBS" || ext == ".LST" || ext == ".BAD")
                dir.write("DATA/" + entry.path().filename().string(),
                          readFile(entry.path().string()));
        }
        dir.write("BOARD/NODEINFO.DAT", "");
        std::filesystem::create_directories(dir.file("RAM"));
        UserRecord bob;
        bob.RealName = PadTo("BOB JONES", 25);
        bob.Handle = PadTo("Bob", 16);
        bob.LastDate = "01-01-2026";
        bob.Spare = std::string(11, ' ');
        UserBytes b = Encode(bob);
        dir.write("DATA/MURMURIX.USR", std::string(b.begin(), b.end()));
        dropFile(1, "ANN LEE");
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

bool atPrompt(const VtermScreen& s) { return s.Row(s.CursorRow()) == ">"; }
bool atMore(const VtermScreen& s) {
    return s.Row(s.CursorRow()).find("- More -") != std::string::npos;
}

// Waits for the chat prompt, going on at every More prompt of the screens shown before it.
bool untilPrompt(PtyNode& node) {
    for (int pages = 0; pages < 20; ++pages) {
        if (!node.WaitFor([](const VtermScreen& s) { return atPrompt(s) || atMore(s); }, 10s))
            return false;
        if (atPrompt(node.screen())) return true;
        node.Type("c");
        if (!node.WaitFor([](const VtermScreen& s) { return !atMore(s); }, 10s)) return false;
    }
    return false;
}

TEST(RegistrationEndToEnd, ANewCallerRegistersConfiguresAndActsOnAnInvitedCaller) {
    if (!VtermScreen::Available()) GTEST_SKIP() << "no terminal emulator";
    BoardInstallation inst;
    ASSERT_TRUE(inst.complete()) << "murmurix and data/MURMURIX.DAT are built into " << binaryDir();

    auto ann = inst.start(1);
    auto wait = [](PtyNode& node, std::string_view text) {
        return node.WaitForText(text, 10s) ? ::testing::AssertionSuccess()
                                           : ::testing::AssertionFailure()
                                                 << "no \"" << text << "\" on\n"
                                                 << node.screen().HistoryText();
    };

    // The proposal made from the name, and another handle chosen instead.
    ASSERT_TRUE(wait(*ann, "Would you like to choose another handle?"));
    EXPECT_TRUE(ann->screen().Contains("        A.LEE"));
    ann->Type("y");
    ASSERT_TRUE(wait(*ann, "Your new handle:"));
    ann->TypeSlowly("Annie\r");
    ASSERT_TRUE(wait(*ann, "Done: that is your handle now."));
    ASSERT_TRUE(wait(*ann, "Are you [M]ale or [F]emale?"));
    ann->Type("x");  // not an answer: asked again
    ann->Type("f");
    ASSERT_TRUE(wait(*ann, "Female."));
    EXPECT_EQ(2, ann->screen().CountLines("Are you [M]ale or [F]emale?"));
    ASSERT_TRUE(wait(*ann, "Would you like to read the tutorial"));
    ann->Type("n");

    // The configuration menu, run once: the handle changed again and the gender toggled.
    ASSERT_TRUE(wait(*ann, "ID (handle) ....... Annie"));
    EXPECT_TRUE(ann->screen().Contains("Gender ............ Female"));
    ann->Type("1");
    ASSERT_TRUE(wait(*ann, "Your new ID:"));
    ann->TypeSlowly("Anna\r");
    ASSERT_TRUE(wait(*ann, "Press any key to continue..."));
    ann->Type("x");
    ASSERT_TRUE(wait(*ann, "ID (handle) ....... Anna"));
    ann->Type("3");
    ASSERT_TRUE(wait(*ann, "Press any key to continue..."));
    ann->Type("x");
    ASSERT_TRUE(wait(*ann, "Gender ............ Male"));
    ann->Type("q");
    ASSERT_TRUE(wait(*ann, "Your changes have been saved."));
    ASSERT_TRUE(untilPrompt(*ann)) << ann->screen().HistoryText();
    EXPECT_TRUE(ann->screen().Contains("Nobody else is here right now."));

    // A second caller comes in; Anna opens and locks her room and invites him.
    auto bob = inst.start(2);
    ASSERT_TRUE(untilPrompt(*bob)) << bob->screen().HistoryText();
    ASSERT_TRUE(wait(*ann, "Bob has entered the chat."));
    ann->Type("/join\r");
    ASSERT_TRUE(wait(*ann, "You enter Anna's room."));
    ann->Type("/lock\r");
    ASSERT_TRUE(wait(*ann, "This room is now locked."));
    bob->Type("/join anna\r");
    ASSERT_TRUE(wait(*bob, "That room is locked, and you have not been invited."));
    ann->Type("/invite bob\r");
    ASSERT_TRUE(wait(*ann, "You have invited Bob to your room."));
    ASSERT_TRUE(wait(*bob, "Anna has invited you to their room."));
    bob->Type("/join anna\r");
    ASSERT_TRUE(wait(*bob, "You enter Anna's room."));
    ASSERT_TRUE(wait(*ann, "Bob has entered the room."));

    // An action from the shipped list, rendered for the actor and for the target.
    ann->Type("hug bob\r");
    ASSERT_TRUE(wait(*ann, "You hug Bob."));
    ASSERT_TRUE(wait(*bob, "Anna hugs you."));

    bob->Type("/q\r");
    EXPECT_EQ(0, bob->WaitExit(10s).value_or(-1));
    ann->Type("/q\r");
    EXPECT_EQ(0, ann->WaitExit(10s).value_or(-1));

    // The new caller's record: the handle and gender chosen in the menu.
    const std::string users = inst.dir.read("DATA/MURMURIX.USR");
    ASSERT_EQ(128u, users.size());
    UserBytes b{};
    std::copy(users.begin() + 64, users.end(), b.begin());
    UserRecord ann2 = DecodeUser(b);
    EXPECT_EQ("ANN LEE", Trim(ann2.RealName));
    EXPECT_EQ("Anna", Trim(ann2.Handle));
    EXPECT_EQ('M', ann2.Gender);
}

}  // namespace
}  // namespace mx
