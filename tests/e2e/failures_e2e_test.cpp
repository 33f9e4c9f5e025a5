// A faulty machine and a careless sysop: a full data directory, a file-size limit, a link
// planted at a shared file's name, a lock that another program never lets go of.  Each ends
// (or refuses) the visit cleanly: the record cleared, the others told, nothing written where
// it must not be.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/screen_checks.h"
#include "platform/dos_files.h"
#include "support/board_installation.h"
#include "support/required_tools.h"
#include "util/strings.h"

namespace mx {
namespace {

using namespace std::chrono_literals;
using test::BoardInstallation;
using test::ExitCode;
using test::PtyNode;
using test::ReachesPrompt;
using test::Shows;
using Clock = std::chrono::steady_clock;

const std::string kErrorNotice = "* Bob has left the chat because of an error.";

// Ann on node 1 and Bob on node 2, registered; Bob's node is started by the test.
class TwoCallers : public ::testing::Test {
protected:
    void SetUp() override {
        MX_REQUIRE_VTERM();
        ASSERT_TRUE(board.Ready()) << board.Problem();
        board.AddUser("ANN SMITH", "Ann", 'F');
        board.AddUser("BOB JONES", "Bob", 'M');
        board.AddCaller(1, "ANN SMITH");
        board.AddCaller(2, "BOB JONES");
    }
    void startAnn() {
        ann = board.Start(1);
        ASSERT_TRUE(ReachesPrompt(*ann));
    }
    // Bob's node under a program that sets its stage first; the word MURMURIX in the
    // command stands for the door's binary.
    std::unique_ptr<PtyNode> startBobUnder(std::vector<std::string> command) {
        PtyNode::Options o = board.NodeOptions(2);
        for (std::string& word : command)
            if (word == "MURMURIX") word = o.program;
        o.program = command.front();
        o.args.assign(command.begin() + 1, command.end());
        return board.Start(o);
    }
    // Bob does what writes a log line, again and again, until his visit ends.
    void logUntilTheEnd(PtyNode& bob) {
        const auto end = Clock::now() + 60s;
        while (bob.Running() && Clock::now() < end) {
            bob.Type("/join main\r");
            bob.Pump(30ms);
            ann->Pump();
        }
    }

    BoardInstallation board;
    std::unique_ptr<PtyNode> ann;
};

// The data directory is a small file system of its own (a mount namespace, so no root is
// needed), filled up once Bob is in the chat: the log line that does not fit ends the visit.
TEST_F(TwoCallers, AFullDataDirectoryEndsTheVisitWithTheRecordClearedAndTheOthersTold) {
    MX_REQUIRE_TOOL(std::filesystem::exists("/usr/bin/unshare"), "unshare", "util-linux");
    startAnn();
    const std::string data = board.Dir().file("DATA"), copy = board.Dir().file("DATA.COPY");
    std::filesystem::create_directory(copy);
    auto bob =
        startBobUnder({"/usr/bin/unshare", "--user", "--map-root-user", "--mount", "/bin/sh", "-c",
                       "cp -a \"$1/.\" \"$2/\" && mount -t tmpfs -o size=4m tmpfs \"$1\" && "
                       "cp -a \"$2/.\" \"$1/\" && exec \"$0\"",
                       "MURMURIX", data, copy});
    ASSERT_TRUE(ReachesPrompt(*bob)) << bob->Output();
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));

    // Fill Bob's data directory, seen through his own mount namespace.
    const std::string filler = "/proc/" + std::to_string(bob->Pid()) + "/root" + data + "/FILLER";
    const int fd = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0) << filler << ": " << std::strerror(errno);
    const std::string block(64 * 1024, 'f');
    int written = 0;
    while (::write(fd, block.data(), block.size()) > 0 && ++written < 1000) {
    }
    const int full = errno;
    ::close(fd);
    ASSERT_EQ(ENOSPC, full);

    logUntilTheEnd(*bob);
    EXPECT_EQ(0, ExitCode(*bob, 1ms));
    EXPECT_EQ(0, board.Node(2).Active);
    EXPECT_TRUE(Shows(*ann, kErrorNotice));
    // The sysop reads why on standard error (on Bob's terminal here).
    EXPECT_TRUE(bob->Screen().Contains("the log cannot be written")) << bob->Output();
    ann->Type("/bob still there?\r");
    EXPECT_TRUE(Shows(*ann, "There is nobody in the chat by that handle or node number."));
}

// Under a file-size limit the log line that would pass it is refused (EFBIG), not the process
// killed (SIGXFSZ): the visit ends cleanly and the log ends with a whole line.
TEST_F(TwoCallers, AFileSizeLimitEndsTheVisitWithTheRecordClearedAndNoHalfLine) {
    startAnn();
    constexpr size_t kLimit = 2048 * 512;  // ulimit -f counts 512-byte blocks in sh
    std::string old;
    while (old.size() < kLimit - 6000) old += "01-01-2026, 00:00:00 an earlier visit's line\r\n";
    board.Dir().write("DATA/MURMLOG!.2", old);
    auto bob = startBobUnder({"/bin/sh", "-c", "ulimit -f 2048 && exec \"$0\"", "MURMURIX"});
    ASSERT_TRUE(ReachesPrompt(*bob)) << bob->Output();
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));

    logUntilTheEnd(*bob);
    EXPECT_EQ(0, ExitCode(*bob, 1ms));  // not 128 + SIGXFSZ
    EXPECT_EQ(0, board.Node(2).Active);
    EXPECT_TRUE(Shows(*ann, kErrorNotice));
    const std::string log = board.Dir().read("DATA/MURMLOG!.2");
    EXPECT_LE(log.size(), kLimit);
    EXPECT_GT(log.size(), old.size());
    EXPECT_TRUE(log.ends_with("\r\n")) << log.substr(log.size() - 80);
}

// A link planted at a shared file's name is refused with the path named, and what it points
// to is never written or made.
TEST_F(TwoCallers, APlantedLinkIsRefusedAndItsTargetUntouched) {
    const std::string ram = board.RamDir();
    const std::string target = board.Dir().file("precious.dat");
    board.Dir().write("precious.dat", std::string(200, 'P'));
    std::filesystem::create_symlink(target, ram + "/MURMURIX.DTA");
    auto ann1 = board.Start(1);
    EXPECT_EQ(0, ExitCode(*ann1));
    EXPECT_EQ(std::string(200, 'P'), board.Dir().read("precious.dat"));
    std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("MURMURIX.DTA: it is a symbolic link")) << log;

    // A dangling one, at the ring's name: the door does not create the link's target.
    std::filesystem::remove(ram + "/MURMURIX.DTA");
    const std::string nowhere = board.Dir().file("made-by-the-door");
    std::filesystem::create_symlink(nowhere, ram + "/MURMURIX.MSG");
    auto ann2 = board.Start(1);
    EXPECT_EQ(0, ExitCode(*ann2));
    EXPECT_FALSE(std::filesystem::exists(nowhere));
    EXPECT_EQ(0, board.Node(1).Active);  // entered, then cleared on the way out
    log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("MURMURIX.MSG: it is a symbolic link")) << log;
}

// Another program holds the ring's lock and never lets go (a node stopped inside its
// append): Ann sees her own line at once, then that the chat is busy, and after the bound
// (about 15 s of waiting) that her line was not sent; she stays in the chat, her next line is
// refused at once while the lock is held, and once it is free her lines go out again.
TEST_F(TwoCallers, AStuckLockHolderCostsTheLineNotTheVisit) {
    startAnn();
    auto bob = board.Start(2);
    ASSERT_TRUE(ReachesPrompt(*bob));
    ASSERT_TRUE(Shows(*ann, "* Bob has entered the chat."));
    SharedFile ring;
    ring.Open(board.RamDir() + "/MURMURIX.MSG", OpenMode::ReadWrite);
    ring.Lock(0, 128);  // the header, which every sender locks

    const auto typed = Clock::now();
    ann->Type("is anybody there\r");
    EXPECT_TRUE(Shows(*ann, "> is anybody there", 2s));
    EXPECT_TRUE(Shows(*ann, "The chat is busy just now; please wait a moment...", 6s));
    EXPECT_GE(Clock::now() - typed, 3s);
    EXPECT_TRUE(Shows(*ann, "Not sent: a node that does not answer holds the chat.", 20s));
    EXPECT_LT(Clock::now() - typed, 25s);
    EXPECT_EQ(1, ann->Screen().CountLines("The chat is busy just now; please wait a moment..."));
    EXPECT_EQ(1, board.Node(1).Active);

    const auto again = Clock::now();
    ann->Type("still here\r");
    EXPECT_TRUE(Shows(*ann, "> still here", 2s));
    EXPECT_TRUE(ann->WaitFor(
        [](const test::VtermScreen& screen) {
            return screen.CountLines("Not sent: a node that does not answer") == 2;
        },
        3s));
    EXPECT_LT(Clock::now() - again, 3s);

    ring.Unlock(0, 128);
    ann->Type("there you are\r");
    EXPECT_TRUE(Shows(*ann, "The chat moves again: lines go out.", 3s));
    EXPECT_TRUE(Shows(*bob, "there you are", 3s));
    EXPECT_FALSE(bob->Screen().Contains("is anybody there"));
    const std::string log = board.Dir().read("DATA/MURMLOG!.1");
    EXPECT_NE(std::string::npos, log.find("A message was not sent")) << log;
    EXPECT_EQ(std::string::npos, log.find("Fatal Error #70"));

    ann->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*ann));
    bob->Type("/q\r");
    EXPECT_EQ(0, ExitCode(*bob));
}

}  // namespace
}  // namespace mx
