// The sysop's live view in a real browser: three callers on their own pseudo-terminals,
// a link's record, murmurix-web on a free port, and headless chromium driven by
// playwright-core (sysop_view_story.mjs) logging in, watching and broadcasting.  What the
// callers see is read from their terminals.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>

#include "e2e/screen_checks.h"
#include "files/link_state.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "util/strings.h"
#include "web/story_process.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using test::StoryProcess;

constexpr const char* kPassword = "correct horse battery";

// playwright-core and chromium, installed by the project's script when missing; empty when
// they cannot be had (the reason is in the script's log).
std::string browserDeps(std::string& log) {
    const std::string dir = test::MurmurixBinaryDir() + "/browser-deps";
    log = dir + ".log";
    const std::string command =
        "bash '" MX_SOURCE_DIR "/scripts/browser-deps.sh' '" + dir + "' >'" + log + "' 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::ifstream probe(dir + "/node_modules/playwright-core/package.json");
    return probe ? dir : std::string();
}

// The link's record as a connected link on node `n` writes it.
void writeLinkRecord(const BoardInstallation& board, int n, int maxNodes) {
    LinkState s;
    s.Phase = LinkPhase::Joined;
    s.Since = static_cast<uint32_t>(std::time(nullptr)) - 300;
    s.Nick = "MXBOARD";
    s.Server = "irc.example.net port 6697 (TLS 1.3)";
    s.Channel = "#bbschat";
    s.Updated = static_cast<uint32_t>(std::time(nullptr));
    std::string bytes(static_cast<size_t>(maxNodes) * 256, '\0');
    const LinkStateBytes b = Encode(s);
    std::copy(b.begin(), b.end(), bytes.begin() + (n - 1) * 256);
    std::ofstream(board.RamDir() + "/MURMURIX.LNK", std::ios::binary) << bytes;
}

TEST(WebBrowserEndToEnd, SysopWatchesLogsInAndBroadcasts) {
    MX_REQUIRE_VTERM();
    std::string depsLog;
    const std::string deps = browserDeps(depsLog);
    MX_REQUIRE_TOOL(!deps.empty(), "playwright-core and chromium (see " + depsLog + ")",
                    "chromium");
    constexpr int kMaxNodes = 6;
    BoardInstallation board({.maxNodes = kMaxNodes});
    ASSERT_TRUE(board.Ready()) << board.Problem();
    board.AddUser("ANN SMITH", "Ann", 'F');
    board.AddUser("BOB JONES", "Bob", 'M');
    board.AddUser("EVE TAYLOR", "<script>Eve", 'F');
    board.AddCaller(1, "ANN SMITH");
    board.AddCaller(2, "BOB JONES");
    board.AddCaller(3, "EVE TAYLOR");
    auto ann = board.Start(1);
    ASSERT_TRUE(ReachesPrompt(*ann));
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    auto eve = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*eve));
    writeLinkRecord(board, 5, kMaxNodes);

    // The sysop's password, set as the guide says, and the web view on a free port.
    const std::string passwords = board.Dir().file("web-sysops");
    PtyNode::Options add = board.NodeOptions(1);
    add.program = "/bin/sh";
    add.args = {"-c", "printf '%s\\n' '" + std::string(kPassword) + "' | '" +
                          test::MurmurixBinaryDir() + "/murmurix-web' --add-sysop sam " +
                          "--password-file '" + passwords + "'"};
    PtyNode adding(add);
    ASSERT_EQ(0, adding.WaitExit(20s).value_or(-1)) << adding.Screen().HistoryText();

    PtyNode::Options o = board.NodeOptions(1);
    o.program = test::MurmurixBinaryDir() + "/murmurix-web";
    o.args = {"--password-file", passwords, "--listen", "127.0.0.1:0"};
    o.cwd = board.Dir().path();
    o.cols = 250;  // the line that names the port on one row
    PtyNode web(o);
    ASSERT_TRUE(Shows(web, "listening on http://127.0.0.1:", 20s));
    const std::string said = web.Screen().HistoryText();
    const size_t at = said.find("http://127.0.0.1:");
    const std::string port = Dec(static_cast<long long>(LeadingNumber(said.substr(at + 17))));
    ASSERT_NE("0", port) << said;

    StoryProcess story({"node", MX_SOURCE_DIR "/tests/web/sysop_view_story.mjs"},
                       {{"MX_WEB_URL", "http://127.0.0.1:" + port},
                        {"MX_WEB_SYSOP", "sam"},
                        {"MX_WEB_PASSWORD", kPassword},
                        {"MX_PLAYWRIGHT", deps},
                        {"MX_CHROMIUM", "/usr/bin/chromium"}});
    while (auto request = story.NextRequest(60s)) {
        const std::string word = request->substr(0, request->find(' '));
        const std::string rest =
            request->find(' ') == std::string::npos ? "" : request->substr(request->find(' ') + 1);
        bool done = false;
        if (word == "eve-to-room") {
            eve->Type("/join\r");
            done = Shows(*eve, "You enter <script>Eve's room.");
        } else if (word == "say-private") {
            // A caller's own line is not echoed back: the prompt again says it was sent.
            eve->Type(rest + "\r");
            done = Shows(*eve, rest) && ReachesPrompt(*eve);
        } else if (word == "say-main") {
            ann->Type(rest + "\r");
            done = Shows(*bob, "Ann> " + rest);
        } else if (word == "broadcast-seen") {
            done = true;
            for (PtyNode* n : {ann.get(), bob.get(), eve.get()}) {
                const auto seen = Shows(*n, rest);
                EXPECT_TRUE(seen);
                done = done && seen;
            }
        }
        story.Answer(done ? "ok" : "fail " + word + " did not happen on the board");
    }
    EXPECT_EQ(0, story.Wait(30s)) << story.Transcript();
    EXPECT_FALSE(ann->Screen().Contains("words from the private room"));
}

}  // namespace
}  // namespace mx
