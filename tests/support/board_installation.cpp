/*
 * Makes a disposable installation by running the setup tool through the shell, then edits its
 * files in place so that real processes can be started against it. The constructor stops at the
 * first failure and leaves the reason in problem_, which is what the readiness check looks at.
 * Settings, users and drop files are written through dir_, while node records are read back from
 * whichever directory RamDir() gives. NodeOptions() points a process at the same directory through
 * its environment.
 */
#include "support/board_installation.h"

#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "files/node_table.h"
#include "files/rooms_users.h"
#include "util/strings.h"

namespace mx::test {

namespace {

// The shell takes everything between single quotes literally, so only the quote itself needs work:
// close, add an escaped quote, open again. O'NEIL becomes 'O'\''NEIL'.
std::string quote(std::string_view text) {
    std::string out = "'";
    for (char c : text) {
        if (c == '\'')
            out += "'\\''";
        else
            out += c;
    }
    return out + "'";
}

std::string crlfLines(const std::vector<std::string>& lines) {
    std::string out;
    for (const std::string& l : lines) out += l + "\r\n";
    return out;
}

// Takes LF and CR LF endings alike. The final line end adds no empty entry, so rewriting the
// result with crlfLines() keeps the line count.
std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::string line;
    std::istringstream in(text);
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

}  // namespace

std::string MurmurixBinaryDir() {
    const char* env = std::getenv("MX_BINARY_DIR");
    // A variable that is set but empty counts as unset.
    return env && *env ? env : MX_BINARY_DIR;
}

BoardInstallation::BoardInstallation() : BoardInstallation(Options{}) {}

BoardInstallation::BoardInstallation(Options options) : options_(std::move(options)) {
    const std::string build = MurmurixBinaryDir();
    if (!std::filesystem::exists(build + "/murmurix")) {
        problem_ = "no murmurix binary in " + build;
        return;
    }
    std::string command = quote(MX_SOURCE_DIR "/tools/murmurix-setup") + " --drive C --build " +
                          quote(build) + " --nodes " + std::to_string(options_.maxNodes);
    for (const std::string& sysop : options_.sysops) command += " --sysop " + quote(sysop);
    const std::string log = dir_.file("setup.log");
    // Input comes from /dev/null so the tool cannot sit waiting for an answer; its output goes to
    // the log that the failure message below quotes.
    command += " " + quote(dir_.path()) + " </dev/null >" + quote(log) + " 2>&1";
    int status = std::system(command.c_str());
    // WEXITSTATUS means something only after a normal exit, hence the order of the tests.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        problem_ = "murmurix-setup failed:\n" + dir_.read("setup.log");
        return;
    }
    // A zero exit status is not enough: the text table must have content too.
    if (dir_.read("DATA/MURMURIX.DAT").empty()) {
        problem_ = "the installation has no text table";
        return;
    }
    if (options_.ramOnShm) {
        std::string tmpl = "/dev/shm/mxram.XXXXXX";
        // mkdtemp writes the real name over the six X's, so it needs the string's own buffer.
        if (!mkdtemp(tmpl.data())) {
            problem_ = "cannot make a directory on /dev/shm";
            return;
        }
        // Set only once the directory exists, because the destructor removes whatever is named
        // here.
        shmDir_ = tmpl;
        SetConfigLine(1, shmDir_ + "/");
    }
    if (options_.maxMsg > 0) SetConfigLine(3, std::to_string(options_.maxMsg));
    // Unlike maxMsg, both time-outs are written every time, so the defaults of Options replace the
    // sample's values.
    SetConfigLine(4, std::to_string(options_.simpleTimeOut));
    SetConfigLine(5, std::to_string(options_.complexTimeOut));
}

BoardInstallation::~BoardInstallation() {
    if (!shmDir_.empty()) {
        // With an error code, a failed removal is not thrown out of the destructor, which would
        // end the program.
        std::error_code ec;
        std::filesystem::remove_all(shmDir_, ec);
    }
}

void BoardInstallation::SetConfigLine(int line, std::string_view value) {
    std::vector<std::string> lines = splitLines(dir_.read("MURMURIX.CFG"));
    if (line < 1) return;
    if (static_cast<size_t>(line) > lines.size()) lines.resize(static_cast<size_t>(line));
    lines[static_cast<size_t>(line - 1)] = std::string(value);
    dir_.write("MURMURIX.CFG", crlfLines(lines));
}

std::string BoardInstallation::RamDir() const {
    return shmDir_.empty() ? dir_.file("RAM") : shmDir_;
}

// The real name is stored in upper case, the handle as given. The record goes after the existing
// ones with no check for duplicates.
void BoardInstallation::AddUser(std::string_view realName, std::string_view handle, char gender) {
    UserRecord u;
    u.RealName = PadTo(Upper(realName), 25);
    u.Handle = PadTo(handle, 16);
    u.ActionsOn = 'Y';
    u.LastDate = "01-01-2026";
    u.Gender = gender;
    u.Spare = std::string(11, ' ');
    UserBytes b = Encode(u);
    dir_.write("DATA/MURMURIX.USR",
               dir_.read("DATA/MURMURIX.USR") + std::string(b.begin(), b.end()));
}

std::vector<std::string> BoardInstallation::DoorSysLines(int node, std::string_view realName) {
    const std::string n = std::to_string(node);
    return {"COM1:",
            "38400",
            "8",
            n,
            "38400",
            "Y",
            "Y",
            "Y",
            "Y",
            std::string(realName),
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
            "0"};
}

void BoardInstallation::AddCaller(int node, std::string_view realName) {
    dir_.write("NODE" + std::to_string(node) + "/DOOR.SYS",
               crlfLines(DoorSysLines(node, realName)));
}

// The empty line after the name is a field of its own. Only the handle's number is written;
// getting the open socket to the process is up to the caller.
void BoardInstallation::AddDoor32Caller(int node, std::string_view realName, int handle) {
    std::string lines = "2\n" + std::to_string(handle) + "\n115200\nTest Board\n7\n";
    lines += std::string(realName) + "\n\n20\n60\n1\n" + std::to_string(node) + "\n";
    dir_.write("NODE" + std::to_string(node) + "/door32.sys", lines);
}

PtyNode::Options BoardInstallation::NodeOptions(int node) const {
    PtyNode::Options o;
    o.program = MurmurixBinaryDir() + "/murmurix";
    o.cwd = dir_.file("NODE" + std::to_string(node));
    o.env = {{"MXHOME", dir_.path()}, {"MXDRIVE_C", dir_.path()}, {"MXPORT", "stdio"}};
    return o;
}

PtyNode::Options BoardInstallation::LinkOptions(int port, std::string_view channel,
                                                std::string_view tag,
                                                std::vector<std::string> more) const {
    // Node 1 is arbitrary: the folder, the one option that depends on the number, is replaced
    // below.
    PtyNode::Options o = NodeOptions(1);
    o.program = MurmurixBinaryDir() + "/murmurix-link";
    o.args = {"--server",  "127.0.0.1:" + std::to_string(port),
              "--channel", std::string(channel),
              "--board",   std::string(tag)};
    o.args.insert(o.args.end(), more.begin(), more.end());
    o.cwd = dir_.path();
    return o;
}

std::string BoardInstallation::PeerKeyFile() const {
    const std::string key = dir_.file("peer.key");
    // The stream is a temporary, so the file is written and closed before its mode changes.
    std::ofstream(key) << "the boards' shared key\n";
    chmod(key.c_str(), 0600);
    return key;
}

std::unique_ptr<PtyNode> BoardInstallation::Start(int node) const {
    return Start(NodeOptions(node));
}

std::unique_ptr<PtyNode> BoardInstallation::Start(PtyNode::Options options) const {
    return std::make_unique<PtyNode>(std::move(options));
}

NodeRecord BoardInstallation::Node(int node) const {
    std::ifstream in(RamDir() + "/MURMURIX.DTA", std::ios::binary);
    NodeBytes b{};
    // Records lie 64 bytes apart from node 1 at offset 0, so node 3 starts at 128.
    in.seekg(static_cast<std::streamoff>(node - 1) * 64);
    in.read(reinterpret_cast<char*>(b.data()), static_cast<std::streamsize>(b.size()));
    // A missing or short table gives a default record, not an error.
    if (in.gcount() != static_cast<std::streamsize>(b.size())) return {};
    return DecodeNode(b);
}

}  // namespace mx::test
