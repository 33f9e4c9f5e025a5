#pragma once
// A board's Murmurix installation in a temporary directory, made by tools/murmurix-setup
// from this source tree and build, for tests that run the real murmurix binary: callers with
// DOOR.SYS files in their node folders, registered users, and each node started on its own
// pseudo-terminal.
//
//   BoardInstallation board({.sysops = {"SAM SYSOP"}});
//   ASSERT_TRUE(board.ready()) << board.problem();
//   board.AddUser("ANN SMITH", "Ann", 'F');
//   board.AddCaller(1, "ANN SMITH");
//   auto ann = board.Start(1);
//
// The configuration is the shipped sample with the directories written as drive C: (mapped
// to the temporary directory) and the settings of Options.  Callers are remote (COM1) with
// an hour left, ANSI colour and 25 lines a page; they talk over standard input and output
// unless the node's options say otherwise.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "files/node_table.h"
#include "support/pty_node.h"
#include "support/temp_dir.h"

namespace mx::test {

/// The murmurix build the tests run: $MX_BINARY_DIR, else the build they were made in.
std::string MurmurixBinaryDir();

class BoardInstallation {
public:
    struct Options {
        int maxNodes = 4;
        int maxMsg = 0;            // 0: the sample's
        int complexTimeOut = 600;  // the chat's keyboard time-out, seconds
        int simpleTimeOut = 120;   // the time-out of menus and questions, seconds
        std::vector<std::string> sysops{};
        /// Put the node table, ring and rooms in a fresh directory on /dev/shm (removed
        /// again at the end) instead of RAM/ under the installation.
        bool ramOnShm = false;
    };

    BoardInstallation();
    explicit BoardInstallation(Options options);
    ~BoardInstallation();
    BoardInstallation(const BoardInstallation&) = delete;
    BoardInstallation& operator=(const BoardInstallation&) = delete;

    /// False when the binary, the text table or the setup tool failed; problem() says why.
    bool Ready() const { return problem_.empty(); }
    const std::string& Problem() const { return problem_; }

    /// A registered caller: a record of MURMURIX.USR (so no registration is asked).
    void AddUser(std::string_view realName, std::string_view handle, char gender);
    /// NODE<n>/DOOR.SYS for a remote caller with that full name.
    void AddCaller(int node, std::string_view realName);
    /// The lines of that DOOR.SYS (CR LF to be added), for a test that writes it elsewhere.
    static std::vector<std::string> DoorSysLines(int node, std::string_view realName);
    /// NODE<n>/door32.sys as Linux boards write it (lower case, LF): comm type 2 with the
    /// caller's socket on `handle`, ANSI, an hour left.
    void AddDoor32Caller(int node, std::string_view realName, int handle);

    /// How node n is started: the binary in NODE<n> with the installation's environment.
    PtyNode::Options NodeOptions(int node) const;
    std::unique_ptr<PtyNode> Start(int node) const;
    /// How murmurix-link is started for this installation: in its folder with its environment,
    /// linking board `tag` to `channel` on the server at 127.0.0.1:`port`, `more` after that.
    PtyNode::Options LinkOptions(int port, std::string_view channel, std::string_view tag,
                                 std::vector<std::string> more = {}) const;
    /// The boards' shared peer key written to a file of the folder readable by its owner only;
    /// its path.
    std::string PeerKeyFile() const;
    std::unique_ptr<PtyNode> Start(PtyNode::Options options) const;

    /// Node n's record in the node table as the nodes left it.
    NodeRecord Node(int node) const;
    /// Replaces line n (1-based) of MURMURIX.CFG.
    void SetConfigLine(int line, std::string_view value);

    const TempDir& Dir() const { return dir_; }
    /// The directory of MURMURIX.DTA, MURMURIX.MSG and MURMURIX.RMS.
    std::string RamDir() const;

private:
    Options options_;
    TempDir dir_;
    std::string shmDir_;
    std::string problem_;
};

}  // namespace mx::test
