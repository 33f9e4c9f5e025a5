// Three boards on one chat network (ngircd on a loopback port, an installation and a
// murmurix-link each) and a plain IRC user: who is on across boards, and whispers that reach
// one caller of another board and nobody else.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/irc_server.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::IrcPeer;
using test::IrcServer;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;

constexpr const char* kChannel = "#mx";

struct Board {
    std::string tag;
    BoardInstallation install{{.maxMsg = 200, .simpleTimeOut = 60}};
    std::unique_ptr<PtyNode> link;
    std::vector<std::unique_ptr<PtyNode>> nodes;

    PtyNode::Options linkOptions(int port) const {
        // The key the boards' sysops share proves each link to the others.
        return install.LinkOptions(
            port, kChannel, tag,
            {"--peer", "ALPHA,BETA,GAMMA", "--peer-key-file", install.PeerKeyFile()});
    }
};

// What the terminal shows from history line `from` on, the lines joined.
std::string seenSince(const PtyNode& node, size_t from) {
    std::string all;
    const std::vector<std::string>& lines = node.Screen().History();
    for (size_t i = from; i < lines.size(); ++i) all += lines[i] + "\n";
    return all;
}

std::string seen(const PtyNode& node) { return seenSince(node, 0); }

// Asks for /USERS until what it lists satisfies `wanted` (at most `timeout`); the last list.
std::string usersUntil(PtyNode& node, const std::function<bool(const std::string&)>& wanted,
                       std::chrono::milliseconds timeout = 5s) {
    const auto end = std::chrono::steady_clock::now() + timeout;
    std::string list;
    do {
        const size_t from = node.Screen().History().size();
        node.Type("/u\r");
        node.WaitForText("Node  User", 2s);
        node.Pump(300ms);
        list = seenSince(node, from);
        if (wanted(list)) return list;
    } while (std::chrono::steady_clock::now() < end);
    return list;
}

bool has(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

class IrcNetwork : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        MX_REQUIRE_TOOL(IrcServer::Installed(), "ngircd (the IRC server)", "ngircd");
        ASSERT_TRUE(irc.Start()) << irc.Why();
        a.tag = "ALPHA";
        b.tag = "BETA";
        c.tag = "GAMMA";
        setUp(a, {{"ANN SMITH", "Ann", 'F'}});
        setUp(b, {{"BEA LANE", "Bea", 'F'}, {"BOB JONES", "Bob", 'M'}});
        setUp(c, {{"CY YOUNG", "Cy", 'M'}});
        for (Board* board : {&a, &b, &c}) {
            ASSERT_TRUE(board->install.Ready()) << board->install.Problem();
            for (size_t i = 0; i < callers[board].size(); ++i) {
                board->nodes.push_back(board->install.Start(static_cast<int>(i) + 1));
                ASSERT_TRUE(ReachesPrompt(*board->nodes.back()));
            }
        }
        // The links come after the callers: each learns the others' lists by asking.
        for (Board* board : {&a, &b, &c}) {
            board->link = std::make_unique<PtyNode>(board->linkOptions(irc.Port()));
            ASSERT_TRUE(Shows(*board->link, "in #mx as " + board->tag, 20s));
        }
    }

    struct Caller {
        const char* realName;
        const char* handle;
        char gender;
    };
    void setUp(Board& board, std::vector<Caller> list) {
        board.install.SetConfigLine(8, "OFF");   // CussBuffer
        board.install.SetConfigLine(16, "OFF");  // GenderColor
        for (size_t i = 0; i < list.size(); ++i) {
            board.install.AddUser(list[i].realName, list[i].handle, list[i].gender);
            board.install.AddCaller(static_cast<int>(i) + 1, list[i].realName);
        }
        callers[&board] = list;
    }

    PtyNode& ann() { return *a.nodes[0]; }
    PtyNode& bea() { return *b.nodes[0]; }
    PtyNode& bob() { return *b.nodes[1]; }
    PtyNode& cy() { return *c.nodes[0]; }

    IrcServer irc;
    Board a, b, c;
    std::map<Board*, std::vector<Caller>> callers;
    IrcPeer carol;
};

TEST_F(IrcNetwork, UsersListsEveryBoardsCallersAndFollowsThem) {
    // The list, the link's state line, within 5 s of the links' coming.
    std::string list = usersUntil(ann(), [](const std::string& l) {
        return has(l, "BETA: Bea, Bob") && has(l, "GAMMA: Cy");
    });
    EXPECT_TRUE(has(list, "BETA: Bea, Bob")) << list;
    EXPECT_TRUE(has(list, "GAMMA: Cy")) << list;
    EXPECT_TRUE(has(list, "connected as ALPHA to 127.0.0.1 port ")) << list;

    // An IRC user: listed as such, the join told quietly in MAIN.
    ASSERT_TRUE(carol.Join(irc.Port(), "carol", kChannel));
    EXPECT_TRUE(Shows(ann(), "carol/IRC joined the channel."));
    list = usersUntil(ann(), [](const std::string& l) { return has(l, "IRC in #mx: carol"); });
    EXPECT_TRUE(has(list, "IRC in #mx: carol")) << list;

    // A caller leaving on board B: the departure marked with the board, the lists follow.
    bob().Type("/q\r");
    EXPECT_TRUE(Shows(ann(), "Bob/BETA has left the chat."));
    EXPECT_TRUE(Shows(cy(), "Bob/BETA has left the chat."));
    list = usersUntil(
        ann(), [](const std::string& l) { return has(l, "BETA: Bea\n") || has(l, "BETA: Bea "); });
    EXPECT_FALSE(has(list, "Bob")) << list;
    // ... and back: the arrival shown, the list again within 5 s.
    b.nodes[1] = b.install.Start(2);
    ASSERT_TRUE(ReachesPrompt(bob()));
    EXPECT_TRUE(Shows(ann(), "Bob/BETA has entered the chat."));
    list = usersUntil(ann(), [](const std::string& l) { return has(l, "BETA: Bea, Bob"); });
    EXPECT_TRUE(has(list, "BETA: Bea, Bob")) << list;

    // Board C's link stops: C drops out of every list.
    kill(c.link->Pid(), SIGTERM);
    list = usersUntil(bea(), [](const std::string& l) { return !has(l, "GAMMA"); });
    EXPECT_FALSE(has(list, "GAMMA")) << list;
    EXPECT_TRUE(has(list, "ALPHA: Ann")) << list;

    // The server goes: the link's line says since when and why, and the lists are gone.
    irc.Stop();
    list = usersUntil(ann(), [](const std::string& l) { return has(l, "down for"); });
    EXPECT_TRUE(has(list, "down for")) << list;
    EXPECT_FALSE(has(list, "BETA:")) << list;
}

TEST_F(IrcNetwork, AWhisperAcrossBoardsReachesThatCallerOnly) {
    ASSERT_TRUE(carol.Join(irc.Port(), "carol", kChannel));
    usersUntil(ann(), [](const std::string& l) { return has(l, "BETA: Bea, Bob"); });

    ann().Type("/Bob@BETA psst across the boards\r");
    EXPECT_TRUE(Shows(ann(), "(whisper sent to Bob/BETA)"));
    EXPECT_TRUE(Shows(bob(), "Ann/ALPHA whispers> psst across the boards"));

    // Nowhere else: not in the channel, not on board C, not on B's other node.
    ann().Type("a public marker\r");
    for (PtyNode* n : {&bea(), &cy()}) ASSERT_TRUE(Shows(*n, "Ann/ALPHA> a public marker"));
    ASSERT_TRUE(carol.WaitFor("<Ann@ALPHA> a public marker", 10s)) << carol.Received();
    EXPECT_FALSE(has(carol.Received(), "psst")) << carol.Received();
    for (PtyNode* n : {&bea(), &cy()}) EXPECT_FALSE(has(seen(*n), "psst")) << seen(*n);

    // Nobody there, no such board: said clearly.
    ann().Type("/Zed@BETA hello?\r");
    EXPECT_TRUE(Shows(ann(), "ZED/BETA is not in MAIN on that board."));
    ann().Type("/Bob@NOWHERE hello?\r");
    EXPECT_TRUE(Shows(ann(), "No board tagged NOWHERE is linked just now."));

    // An IRC user gets it privately, by nick.
    ann().Type("/carol@IRC just for you\r");
    EXPECT_TRUE(carol.WaitFor("PRIVMSG carol :<Ann@ALPHA> just for you", 10s)) << carol.Received();

    // Bob ignores Ann of ALPHA: her whispers and lines stop reaching him, not Bea.
    bob().Type("/ignore Ann@ALPHA\r");
    EXPECT_TRUE(Shows(bob(), "You are now ignoring Ann/ALPHA."));
    ann().Type("/Bob@BETA are you there\r");
    ann().Type("after the ignore\r");
    ASSERT_TRUE(Shows(bea(), "Ann/ALPHA> after the ignore"));
    bob().Pump(1s);
    EXPECT_FALSE(has(seen(bob()), "are you there"));
    EXPECT_FALSE(has(seen(bob()), "after the ignore"));
}

}  // namespace
}  // namespace mx
