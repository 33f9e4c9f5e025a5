#pragma once
// A throw-away installation for tests that run one or more nodes on real shared files.
//
//   Installation inst;                       // DATA/, RAM/, BOARD/ under a temporary dir
//   TestNode a(inst, 1, "Ann Smith");        // a Session configured as node 1
//   TestNode b(inst, 2, "Bob Jones", a.clock());  // node 2 on the same fake clock
//   a.open();  b.open();                     // OpenSharedFiles, then ErrorLevel 2
//   SendMessage(a.s, "hello", 0, 0);         // ... b.s sees it with MessagePending
//
// The directory holds:
//   DATA/MURMURIX.DAT   a text table whose text n reads "[n]" followed by its "@SUB@"
//                       (GetText(s.board, Text::MinutesLeft, "22") gives "[97]22");
//                       Options::texts replaces any
//   DATA/SYSOPS.LST     only when Options::sysops is not empty
//   BOARD/NODEINFO.DAT  empty by default; Options::nodeInfoBytes sizes it (NodeInfoSize(n)
//                       holds a record for every node), -1 leaves it out
//   RAM/                empty: the node table, message ring and room file are created by the
//                       first open, as on a fresh installation
// Node table, ring, rooms and users are left for OpenSharedFiles to create, so a test sees
// exactly what a first start produces.
//
// Forked children (multi-process tests) must end with _exit(): returning from the child
// would run this object's destructor and remove the directory under the parent's feet.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/log.h"
#include "files/message_ring.h"
#include "files/text_table.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "terminal/time_limits.h"
#include "visit/sending.h"
#include "visit/session.h"

namespace mx::test {

/// Bytes of a NODEINFO.DAT with a record for every node 1..maxNodes.
inline int64_t NodeInfoSize(int maxNodes) { return static_cast<int64_t>(maxNodes + 1) * 238; }
/// Where field k of board node n lies in NODEINFO.DAT (0-based), as the board writes it:
/// the tests set up and look at the board's bytes by the file's own layout.
inline int64_t NodeInfoOffset(int n, int k) { return static_cast<int64_t>(n) * 238 + k - 1; }

class Installation {
public:
    struct Options {
        int16_t maxNodes = 4;
        int16_t maxMsg = 100;
        bool fileLocking = true;
        int64_t nodeInfoBytes = 0;           // -1: no NODEINFO.DAT at all
        std::map<int, std::string> texts{};  // replaces the generated "[n]@SUB@" texts
        int generatedTexts = 280;            // texts 1..generatedTexts are generated
        std::vector<std::string> sysops{};   // lines of SYSOPS.LST; none: no file
    };

    Installation();
    explicit Installation(Options options);

    const Options& options() const { return options_; }
    /// The temporary root (no trailing slash) and its helpers for files below it, for
    /// example dir().read("RAM/MURMURIX.DTA").
    const TempDir& dir() const { return dir_; }
    /// The three directories as Cfg holds them (with a trailing separator).
    std::string dataPath() const;
    std::string ramPath() const;
    std::string boardPath() const;

    /// Fills s.board.Cfg (paths, MaxNodes, MaxMsg, FileLocking, logging on) and the drop values of
    /// node `node` (NodeNumber, CallerName, 60 minutes, local caller), LOCAL mode on.  The log
    /// is not opened: call OpenLog(s.board) when a test reads MURMLOG!.<node>.
    void configure(Session& s, int node, std::string_view callerName) const;
    /// Fills a board's Cfg as configure does; the board has no node yet.
    void configure(Board& b) const;

    /// The bytes of a file below the root ("RAM/MURMURIX.MSG"); empty when it is missing.
    std::string read(std::string_view relative) const { return dir_.read(relative); }
    void write(std::string_view relative, std::string_view bytes) const {
        dir_.write(relative, bytes);
    }

private:
    Options options_;
    TempDir dir_;
};

/// One node on an installation: its own FakePlatform and Session.  Pass another node's
/// clock() to share one FakeClock.  Idle waits still advance the (shared) clock to their
/// deadline; a test that steps time itself sets platform.advanceOnIdle = false, and must then
/// not call waits such as WaitOneSecond that only end when the clock moves.
class TestNode {
public:
    TestNode(const Installation& inst, int node, std::string_view callerName = "Test Caller",
             std::shared_ptr<FakeClock> clock = nullptr);
    TestNode(const TestNode&) = delete;
    TestNode& operator=(const TestNode&) = delete;

    /// OpenSharedFiles, then ErrorLevel 2, as start-up does before the chat.
    void open();
    std::shared_ptr<FakeClock> clock() const { return platform.clockPtr; }

    FakePlatform platform;
    Session s;
};

/// A program on the installation without a caller (the chat-network link's part): its own
/// FakePlatform and Board, configured as a node's.
class TestBoard {
public:
    explicit TestBoard(const Installation& inst, std::shared_ptr<FakeClock> clock = nullptr);
    TestBoard(const TestBoard&) = delete;
    TestBoard& operator=(const TestBoard&) = delete;
    std::shared_ptr<FakeClock> clock() const { return platform.clockPtr; }

    FakePlatform platform;
    Board board;
};

}  // namespace mx::test
