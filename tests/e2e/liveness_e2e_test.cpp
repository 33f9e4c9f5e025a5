// Real node processes that end without their way out, stop, or start twice: the others clear
// a killed node by themselves and tell their callers once, a stopped node is left alone, and
// a second process on a node number in use is refused.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <memory>
#include <thread>

#include "e2e/screen_checks.h"
#include "support/board_installation.h"
#include "support/required_tools.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::AtPrompt;
using test::BoardInstallation;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using test::VtermScreen;
using Clock = std::chrono::steady_clock;

// Ann, Bob and Cid on nodes 1 to 3, all in the chat.
class ThreeNodes : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(board.Ready()) << board.Problem();
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddUser("BOB JONES", "Bob", 'M');
        board.AddUser("CID MILLER", "Cid", 'M');
        board.AddCaller(1, "ANN SMITH");
        board.AddCaller(2, "BOB JONES");
        board.AddCaller(3, "CID MILLER");
        ann = board.Start(1);
        ASSERT_TRUE(ReachesPrompt(*ann));
        bob = board.Start(2);
        ASSERT_TRUE(ReachesPrompt(*bob));
        cid = board.Start(3);
        ASSERT_TRUE(ReachesPrompt(*cid));
        ASSERT_TRUE(Shows(*ann, "* Cid has entered the chat."));
        ASSERT_TRUE(Shows(*bob, "* Cid has entered the chat."));
    }
    void TearDown() override {
        for (auto* node : {&ann, &bob, &cid})
            if (*node && (*node)->Running()) (*node)->Type("/q\r");
    }

    // Pumps both until the condition holds or the time is up.
    bool waitBoth(const std::function<bool()>& condition, std::chrono::milliseconds timeout) {
        const auto end = Clock::now() + timeout;
        while (!condition()) {
            if (Clock::now() >= end) return false;
            ann->Pump(10ms);
            bob->Pump(10ms);
        }
        return true;
    }

    BoardInstallation board;
    std::unique_ptr<PtyNode> ann, bob, cid;
};

TEST_F(ThreeNodes, AKilledNodeIsClearedAndAnnouncedOnceWithinThreeSecondsAndCanBeTakenAgain) {
    const std::string notice = "* Cid has lost the connection.";
    ASSERT_EQ(1, board.Node(3).Active);
    const auto killed = Clock::now();
    ASSERT_EQ(0, ::kill(cid->Pid(), SIGKILL));
    EXPECT_EQ(128 + SIGKILL, ExitCode(*cid, 5s));
    EXPECT_TRUE(waitBoth(
        [&] {
            return board.Node(3).Active == 0 && ann->Screen().Contains(notice) &&
                   bob->Screen().Contains(notice);
        },
        3s))
        << "after 3 s, node 3 active " << int(board.Node(3).Active) << "\nAnn:\n"
        << ann->Screen().HistoryText() << "\nBob:\n"
        << bob->Screen().HistoryText();
    EXPECT_LT(Clock::now() - killed, 3s);
    // Nobody tells it twice, however many looked.
    waitBoth([] { return false; }, 500ms);
    EXPECT_EQ(1, ann->Screen().CountLines(notice));
    EXPECT_EQ(1, bob->Screen().CountLines(notice));

    // The others chat on without the ghost, and a new caller takes the number.
    ann->Type("/cid are you there?\r");
    EXPECT_TRUE(Shows(*ann, "There is nobody in the chat by that handle or node number."));
    cid = board.Start(3);
    ASSERT_TRUE(ReachesPrompt(*cid));
    EXPECT_TRUE(Shows(*ann, "* Cid has entered the chat."));
    cid->Type("back again\r");
    EXPECT_TRUE(Shows(*bob, "Cid> back again"));
}

TEST_F(ThreeNodes, AStoppedNodeStaysListedAndChatsOnWhenContinued) {
    ASSERT_EQ(0, ::kill(cid->Pid(), SIGSTOP));
    // Longer than a killed node takes to be cleared, with a room check on the way.
    waitBoth([] { return false; }, 4s);
    EXPECT_EQ(1, board.Node(3).Active);
    ann->Type("/u\r");
    EXPECT_TRUE(Shows(*ann, "Cid"));
    EXPECT_TRUE(ann->WaitFor(AtPrompt, 5s));
    EXPECT_FALSE(ann->Screen().Contains("Cid has lost the connection"));
    ASSERT_EQ(0, ::kill(cid->Pid(), SIGCONT));
    cid->Type("I was only stopped\r");
    EXPECT_TRUE(Shows(*ann, "Cid> I was only stopped"));
    EXPECT_TRUE(Shows(*bob, "Cid> I was only stopped"));
    EXPECT_EQ(1, board.Node(3).Active);
}

TEST_F(ThreeNodes, ASecondProcessOnANodeNumberInUseIsRefusedAndTheFirstChatsOn) {
    auto second = board.Start(2);
    EXPECT_EQ(0, ExitCode(*second));
    // Its caller and its standard error (the same terminal here) say why.
    EXPECT_TRUE(second->Screen().Contains(
        "Node 2 is already in the chat with another caller. Please call again later."))
        << second->Screen().HistoryText();
    EXPECT_TRUE(second->Screen().Contains("murmurix: node 2: the node is in use"));
    const std::string log = board.Dir().read("DATA/MURMLOG!.2");
    EXPECT_NE(std::string::npos, log.find("the node is in use: another running murmurix process"));
    for (const char* notice : {"* Bob has lost the connection.", "* Bob has left the chat"})
        EXPECT_FALSE(ann->Screen().Contains(notice)) << notice;

    EXPECT_EQ(1, board.Node(2).Active);
    bob->Type("still here\r");
    EXPECT_TRUE(Shows(*ann, "Bob> still here"));
    EXPECT_TRUE(Shows(*cid, "Bob> still here"));
}

}  // namespace
}  // namespace mx
