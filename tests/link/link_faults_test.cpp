// The link against a server that misbehaves: one that drops the connection, stops answering,
// floods, sends garbage or refuses.  The real murmurix-link runs (under the sanitizers in
// the test build) against a server the test scripts line by line, beside a real node whose
// caller's screen shows what MAIN is told.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/fake_irc_server.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::FakeIrcConnection;
using test::FakeIrcServer;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;

constexpr const char* kChannel = "#mx";

class LinkFaults : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(server.Start());
        board.SetConfigLine(8, "OFF");   // CussBuffer
        board.SetConfigLine(16, "OFF");  // GenderColor
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddCaller(1, "ANN SMITH");
        ASSERT_TRUE(board.Ready()) << board.Problem();
    }

    PtyNode::Options linkOptions(std::vector<std::string> extra = {}) const {
        PtyNode::Options o = board.NodeOptions(1);
        o.program = test::MurmurixBinaryDir() + "/murmurix-link";
        o.args = {"--server",  "127.0.0.1:" + std::to_string(server.Port()),
                  "--channel", kChannel,
                  "--board",   "ALPHA"};
        o.args.insert(o.args.end(), extra.begin(), extra.end());
        o.cwd = board.Dir().path();
        return o;
    }

    // The link started and through its first registration.
    std::unique_ptr<FakeIrcConnection> startLink(std::vector<std::string> extra = {}) {
        link = std::make_unique<PtyNode>(linkOptions(std::move(extra)));
        auto c = server.Accept(20s);
        if (!c) return nullptr;
        if (!c->Welcome(kChannel)) return nullptr;
        if (!Shows(*link, "in #mx as ALPHA", 10s)) return nullptr;
        return c;
    }

    void startCaller() {
        ann = board.Start(1);
        ASSERT_TRUE(ReachesPrompt(*ann));
    }

    BoardInstallation board{{.maxMsg = 400, .simpleTimeOut = 60}};
    FakeIrcServer server;
    std::unique_ptr<PtyNode> link;
    std::unique_ptr<PtyNode> ann;
};

// The server closes the connection under the link: the link says why in words (not in what
// a freed buffer held), comes back and keeps working.
TEST_F(LinkFaults, AConnectionTheServerDropsIsToldAndTriedAgain) {
    auto first = startLink();
    ASSERT_TRUE(first) << link->Output();
    first->Drop();
    EXPECT_TRUE(Shows(*link, "the server closed the connection; next attempt in 1 s", 10s));
    auto second = server.Accept(10s);
    ASSERT_TRUE(second) << link->Output();
    ASSERT_TRUE(second->Welcome(kChannel)) << link->Output();
    second->Send(":carol!c@h PRIVMSG #mx :after the drop");
    startCaller();
    ann->Type("still linked\r");
    EXPECT_TRUE(second->WaitForLine("PRIVMSG #mx :<Ann@ALPHA> still linked", 10s))
        << link->Output();
    EXPECT_TRUE(link->Running()) << link->Output();
}

}  // namespace
}  // namespace mx
