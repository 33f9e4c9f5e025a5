// What a sysop gets: `cmake --install` of this build into a fresh prefix, `murmurix-setup`
// from that prefix making an installation folder, and the door starting on it.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "files/config.h"
#include "support/temp_dir.h"

namespace mx {
namespace {

namespace fs = std::filesystem;

const std::string kBuild = MX_BINARY_DIR;
const std::string kSource = MX_SOURCE_DIR;

std::string quote(const std::string& text) {
    std::string out = "'";
    for (char c : text) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

struct Outcome {
    int status = -1;
    std::string output;
};

/// Runs a shell command line with standard input closed; its output is collected.
Outcome run(const std::string& command, const test::TempDir& scratch) {
    const std::string log = scratch.file("command.out");
    Outcome r;
    int raw = std::system((command + " </dev/null >" + quote(log) + " 2>&1").c_str());
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.output = test::ReadFile(log);
    return r;
}

/// A value of this build's cache ("" when it has none).
std::string cacheValue(const std::string& name) {
    std::istringstream cache(test::ReadFile(kBuild + "/CMakeCache.txt"));
    for (std::string line; std::getline(cache, line);) {
        const std::size_t colon = line.find(':'), equals = line.find('=');
        if (colon != std::string::npos && equals != std::string::npos && colon < equals &&
            line.compare(0, colon, name) == 0 && colon == name.size())
            return line.substr(equals + 1);
    }
    return "";
}

/// The cmake that configured this build, as its cache records it.
std::string cmakeCommand() {
    const std::string cmake = cacheValue("CMAKE_COMMAND");
    return cmake.empty() ? "cmake" : cmake;
}

std::vector<std::string> crlfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::istringstream in(bytes);
    for (std::string line; std::getline(in, line);) {
        EXPECT_TRUE(!line.empty() && line.back() == '\r') << "line without CR LF: " << line;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

bool executable(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && (st.st_mode & S_IXUSR);
}

const char* const kShipped[] = {"WELCOME.BBS",  "COMMANDS.BBS", "ROOMCMDS.BBS", "SYSCMDS.BBS",
                                "MAINHELP.BBS", "CFGHELP.BBS",  "TUTORIAL.BBS", "ALLALONE.BBS",
                                "BADUSER.BBS",  "MURMURIX.LST", "MURMURIX.BAD", "BADUSERS.LST",
                                "MURMURIX.DAT", "MURMURIX.TXT"};

/// One install into a fresh prefix, shared by the tests below.
class Installed : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch = new test::TempDir;
        prefix = scratch->file("prefix");
        installRun = new Outcome(run(
            quote(cmakeCommand()) + " --install " + quote(kBuild) + " --prefix " + quote(prefix),
            *scratch));
    }
    static void TearDownTestSuite() {
        delete installRun;
        delete scratch;
    }
    void SetUp() override { ASSERT_EQ(0, installRun->status) << installRun->output; }

    std::string setup() const { return quote(prefix + "/bin/murmurix-setup"); }

    static test::TempDir* scratch;
    static std::string prefix;
    static Outcome* installRun;
    test::TempDir work;
};
test::TempDir* Installed::scratch = nullptr;
std::string Installed::prefix;
Outcome* Installed::installRun = nullptr;

TEST_F(Installed, PutsProgramsDefaultsAndManPageInPlace) {
    for (const char* program :
         {"murmurix", "murmurix-link", "murmurix-web", "mxtext", "murmurix-setup"})
        EXPECT_TRUE(executable(prefix + "/bin/" + program)) << program;
    const std::string share = prefix + "/share/murmurix/";
    for (const char* name : kShipped) EXPECT_TRUE(fs::is_regular_file(share + name)) << name;
    EXPECT_TRUE(fs::is_regular_file(share + "MURMURIX.CFG"));
    EXPECT_TRUE(fs::is_regular_file(share + "murmurix.logrotate"));  // the log rotation sample
    EXPECT_EQ(test::ReadFile(kBuild + "/data/MURMURIX.DAT"),
              test::ReadFile(share + "MURMURIX.DAT"));
    // The sysop's documentation, together so that the guide's links to the others hold.
    for (const char* doc : {"guide.md", "murmurix-cfg.md", "murmurix-link.service"})
        EXPECT_TRUE(fs::is_regular_file(prefix + "/share/doc/murmurix/" + doc)) << doc;
    // Nobody is a sysop by default: a shipped name would give any caller who registers on
    // the board under that name the sysop commands.
    EXPECT_FALSE(fs::exists(share + "SYSOPS.LST"));
}

// The manual page and the link's unit name where the programs and files are, as the build
// was configured to install them; every other program's page is murmurix(1).
TEST_F(Installed, ManPageAndUnitNameTheInstalledPaths) {
    const std::string configured = cacheValue("CMAKE_INSTALL_PREFIX");
    ASSERT_FALSE(configured.empty());
    const std::string man = prefix + "/share/man/man1/";
    const std::string page = test::ReadFile(man + "murmurix.1");
    EXPECT_NE(std::string::npos, page.find("\n.I " + configured + "/share/murmurix\n")) << page;
    EXPECT_NE(std::string::npos, page.find(configured + "/share/doc/murmurix/guide.md"));
    EXPECT_EQ(std::string::npos, page.find("@MX_")) << "a placeholder left unconfigured";
    for (const char* program : {"murmurix-link", "murmurix-setup", "mxtext"}) {
        const std::string link = man + program + ".1";
        ASSERT_TRUE(fs::is_symlink(link)) << link;
        EXPECT_EQ("murmurix.1", fs::read_symlink(link).string());
    }
    const std::string unit = test::ReadFile(prefix + "/share/doc/murmurix/murmurix-link.service");
    EXPECT_NE(std::string::npos, unit.find("\nExecStart=" + configured + "/bin/murmurix-link "))
        << unit;
    EXPECT_EQ(std::string::npos, unit.find("@MX_")) << unit;
    // The web view has a page of its own.
    EXPECT_FALSE(fs::is_symlink(man + "murmurix-web.1"));
    EXPECT_NE(std::string::npos, test::ReadFile(man + "murmurix-web.1").find("password-file"));
}

TEST_F(Installed, SetupMakesAReadyInstallationThatTheDoorStartsOn) {
    const std::string dir = work.file("bbs");
    // JANE DOE is the caller of the INIT run's built-in drop file.
    Outcome r = run(setup() + " --sysop 'JANE DOE' " + quote(dir), work);
    ASSERT_EQ(0, r.status) << r.output;

    for (const char* name : kShipped)
        EXPECT_TRUE(fs::is_regular_file(dir + "/DATA/" + name)) << name;
    EXPECT_EQ(test::ReadFile(prefix + "/share/murmurix/MURMURIX.DAT"),
              test::ReadFile(dir + "/DATA/MURMURIX.DAT"));
    EXPECT_EQ("JANE DOE\r\n", test::ReadFile(dir + "/DATA/SYSOPS.LST"));
    ASSERT_TRUE(fs::is_regular_file(dir + "/BOARD/NODEINFO.DAT"));
    EXPECT_EQ(0u, fs::file_size(dir + "/BOARD/NODEINFO.DAT"));
    EXPECT_TRUE(fs::is_directory(dir + "/RAM"));

    // The configuration is the sample, pointing at the folder.
    const std::vector<std::string> lines = crlfLines(test::ReadFile(dir + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ(dir + "/RAM", lines[0]);
    EXPECT_EQ(dir + "/DATA", lines[5]);
    EXPECT_EQ(dir + "/BOARD", lines[6]);
    Config cfg = ParseConfig(lines, "MURMURIX.CFG");
    EXPECT_EQ(8, cfg.MaxNodes);
    EXPECT_EQ(4096, cfg.MaxMsg);  // 512 KB of ring: a node busy in a menu is not lapped

    // The door runs on it: an INIT run opens and creates every shared file and ends.
    const std::string node = work.file("node1");
    fs::create_directories(node);
    Outcome door = run("cd " + quote(node) + " && env -u MXPORT -u MXCONSOLE -u HOMEPATH MXHOME=" +
                           quote(dir) + " timeout 60 " + quote(prefix + "/bin/murmurix") + " INIT",
                       work);
    const std::string log = test::ReadFile(dir + "/DATA/MURMLOG!.1");
    ASSERT_NE(std::string::npos, log.find("Log Opened.")) << "exit " << door.status << "\n"
                                                          << door.output << log;
    EXPECT_NE(std::string::npos, log.find("Closing Log.")) << "the INIT run never closed its log:\n"
                                                           << log;
    EXPECT_EQ(0, door.status) << door.output;
    EXPECT_NE(std::string::npos, log.find("SysOp Status Granted.")) << log;
    EXPECT_EQ(8u * 64, fs::file_size(dir + "/RAM/MURMURIX.DTA"));
    EXPECT_EQ(4096u * 128, fs::file_size(dir + "/RAM/MURMURIX.MSG"));
    EXPECT_EQ(8u * 64, fs::file_size(dir + "/RAM/MURMURIX.RMS"));
}

TEST_F(Installed, SetupAgainKeepsWhatTheSysopChanged) {
    const std::string dir = work.file("bbs");
    ASSERT_EQ(0, run(setup() + " --sysop 'Jane Doe' " + quote(dir), work).status);
    std::ofstream(dir + "/DATA/WELCOME.BBS", std::ios::app) << "@0E@Our own line\r\n";
    const std::string welcome = test::ReadFile(dir + "/DATA/WELCOME.BBS");
    const std::string cfg = test::ReadFile(dir + "/MURMURIX.CFG");
    fs::remove(dir + "/DATA/ALLALONE.BBS");

    Outcome again = run(setup() + " --sysop ' JANE DOE ' --sysop 'SAM SYSOP' " + quote(dir), work);
    ASSERT_EQ(0, again.status) << again.output;
    EXPECT_EQ(welcome, test::ReadFile(dir + "/DATA/WELCOME.BBS"));
    EXPECT_EQ(cfg, test::ReadFile(dir + "/MURMURIX.CFG"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/DATA/ALLALONE.BBS")) << "a deleted file comes back";
    // Names already listed (in any case, with blanks) are not listed twice.
    EXPECT_EQ("Jane Doe\r\nSAM SYSOP\r\n", test::ReadFile(dir + "/DATA/SYSOPS.LST"));
}

TEST_F(Installed, SetupAgainSaysWhatItKeptAndChangesItOnlyWhenTold) {
    const std::string dir = work.file("bbs");
    ASSERT_EQ(0, run(setup() + " --nodes 8 " + quote(dir), work).status);
    std::vector<std::string> lines = crlfLines(test::ReadFile(dir + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, lines.size());
    lines[8] = "250";  // the sysop's own setting, kept through everything below
    std::string edited;
    for (const std::string& line : lines) edited += line + "\r\n";
    std::ofstream(dir + "/MURMURIX.CFG", std::ios::binary | std::ios::trunc) << edited;

    // Asked for 16 nodes: the 8 are kept, and the run says so and how to change them.
    Outcome again = run(setup() + " --nodes 16 " + quote(dir), work);
    ASSERT_EQ(0, again.status) << again.output;
    EXPECT_EQ(edited, test::ReadFile(dir + "/MURMURIX.CFG"));
    for (const char* says :
         {"Kept the existing", "nodes: kept 8 (line 2), not the 16 asked for", "--update"})
        EXPECT_NE(std::string::npos, again.output.find(says)) << says << "\n" << again.output;
    // Asking for what it has already says nothing more.
    Outcome same = run(setup() + " --nodes 8 " + quote(dir), work);
    EXPECT_EQ(std::string::npos, same.output.find("asked for")) << same.output;

    // --update writes the number and the RAM directory given, and nothing else.
    const std::string ram = work.file("shm");
    Outcome update =
        run(setup() + " --update --nodes 16 --ram " + quote(ram) + " " + quote(dir), work);
    ASSERT_EQ(0, update.status) << update.output;
    EXPECT_NE(std::string::npos, update.output.find("nodes: 16 (was 8)")) << update.output;
    std::vector<std::string> now = crlfLines(test::ReadFile(dir + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, now.size());
    lines[0] = ram;
    lines[1] = "16";
    EXPECT_EQ(lines, now);
}

TEST_F(Installed, SetupOptionsPlaceTheDirectories) {
    const std::string dir = work.file("bbs"), ram = work.file("shm/murmurix"),
                      board = work.file("board");
    fs::create_directories(board);
    std::ofstream(board + "/NODEINFO.DAT", std::ios::binary) << std::string(238 * 3, 'x');
    Outcome r = run(
        setup() + " --nodes 3 --ram " + quote(ram) + " --board " + quote(board) + " " + quote(dir),
        work);
    ASSERT_EQ(0, r.status) << r.output;
    std::vector<std::string> lines = crlfLines(test::ReadFile(dir + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ(ram, lines[0]);
    EXPECT_EQ("3", lines[1]);
    EXPECT_EQ(board, lines[6]);
    EXPECT_EQ(238u * 3, fs::file_size(board + "/NODEINFO.DAT")) << "the board's own file is kept";
    EXPECT_TRUE(fs::is_directory(ram));

    const std::string dos = work.file("dos");
    ASSERT_EQ(0, run(setup() + " --drive c " + quote(dos), work).status);
    lines = crlfLines(test::ReadFile(dos + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ("C:\\RAM\\", lines[0]);
    EXPECT_EQ("C:\\DATA\\", lines[5]);
    EXPECT_EQ("C:\\BOARD\\", lines[6]);
}

TEST_F(Installed, SetupRefusesWhatWouldNotWork) {
    struct Case {
        std::string args;
        const char* says;
    };
    const std::string deep = work.file(std::string(60, 'd'));
    const Case cases[] = {
        {quote(deep), "64 characters"},  // the directory fields would cut the path
        {"--nodes 300 " + quote(work.file("a")), "1 to 255"},
        {"--nodes many " + quote(work.file("a")), "1 to 255"},
        {"--drive CD " + quote(work.file("a")), "one letter"},
        {"--drive C --ram /dev/shm " + quote(work.file("a")), "--ram"},
        {"--sysop ' ' " + quote(work.file("a")), "not blank"},
        {"--colour red " + quote(work.file("a")), "unknown option"},
        {quote(work.file("a")) + " " + quote(work.file("b")), "only one"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        Outcome r = run(setup() + " " + c.args, work);
        EXPECT_NE(0, r.status);
        EXPECT_NE(std::string::npos, r.output.find(c.says)) << r.output;
        EXPECT_FALSE(fs::exists(work.file("a") + "/MURMURIX.CFG"));
    }
}

// The packages that the documents say the build and the tests need are those scripts/deps.sh
// installs: a package added there is named where a developer or sysop reads the list.
TEST(Documentation, NamesEveryPackageDepsShInstalls) {
    std::vector<std::string> packages;
    std::istringstream deps(test::ReadFile(kSource + "/scripts/deps.sh"));
    for (std::string line; std::getline(deps, line);) {
        const std::size_t open = line.find("_packages=(");
        if (open == std::string::npos) continue;
        std::istringstream names(line.substr(open + 11, line.find(')') - open - 11));
        for (std::string name; names >> name;) packages.push_back(name);
    }
    ASSERT_GE(packages.size(), 4u) << "no package lists found in scripts/deps.sh";
    auto namesWord = [](const std::string& text, const std::string& word) {
        auto part = [](char c) {
            return std::isalnum(static_cast<unsigned char>(c)) || c == '-' || c == '+';
        };
        for (std::size_t at = text.find(word); at != std::string::npos;
             at = text.find(word, at + 1))
            if ((at == 0 || !part(text[at - 1])) &&
                (at + word.size() == text.size() || !part(text[at + word.size()])))
                return true;
        return false;
    };
    for (const char* doc : {"README.md", "docs/guide.md", "docs/testing.md"}) {
        const std::string text = test::ReadFile(kSource + "/" + doc);
        for (const std::string& name : packages)
            EXPECT_TRUE(namesWord(text, name)) << doc << " does not name " << name;
    }
}

// The demo's installation comes from the source tree and this build, with DOS-style
// directories on drive C: and its first caller as the sysop.
TEST(DemoInstallation, IsMadeFromTheSourceTree) {
    test::TempDir work;
    const std::string dir = work.file("demo");
    Outcome r = run("bash " + quote(kSource + "/scripts/make-installation.sh") + " " + quote(dir) +
                        " " + quote(kBuild),
                    work);
    ASSERT_EQ(0, r.status) << r.output;
    const std::vector<std::string> lines = crlfLines(test::ReadFile(dir + "/MURMURIX.CFG"));
    ASSERT_EQ(25u, lines.size());
    EXPECT_EQ("C:\\RAM\\", lines[0]);
    EXPECT_EQ("C:\\DATA\\", lines[5]);
    EXPECT_EQ("C:\\BOARD\\", lines[6]);
    EXPECT_EQ("SAM SYSOP\r\n", test::ReadFile(dir + "/DATA/SYSOPS.LST"));
    EXPECT_EQ(test::ReadFile(kBuild + "/data/MURMURIX.DAT"),
              test::ReadFile(dir + "/DATA/MURMURIX.DAT"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/DATA/WELCOME.BBS"));
    EXPECT_TRUE(fs::is_regular_file(dir + "/BOARD/NODEINFO.DAT"));
}

}  // namespace
}  // namespace mx
