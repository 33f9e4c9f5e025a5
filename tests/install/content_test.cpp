// The default installation's content: the display files, the help they give, the action list
// and what every action renders to for every kind of caller.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "chat/commands.h"
#include "chat/sysop_commands.h"
#include "features/actions.h"
#include "files/node_table.h"
#include "files/shared_files.h"
#include "files/text_source.h"
#include "files/text_table.h"
#include "platform/dos_files.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {
namespace {

const std::string kData = std::string(MX_SOURCE_DIR) + "/data/";

const char* const kDisplayFiles[] = {"WELCOME.BBS",  "COMMANDS.BBS", "ROOMCMDS.BBS",
                                     "SYSCMDS.BBS",  "MAINHELP.BBS", "CFGHELP.BBS",
                                     "TUTORIAL.BBS", "ALLALONE.BBS", "BADUSER.BBS"};
// The files that run over one page on purpose; every other one fits a page.
const std::set<std::string> kPagedFiles = {"MAINHELP.BBS", "TUTORIAL.BBS"};
// Where a file must hold the screen with a More prompt of its own.  The viewer pauses at the
// caller's own rows wherever a page is full, so only the tutorial holds the screen, at its end:
// the settings menu clears the screen right after it.
const std::set<std::string> kHeldAtStart = {};
const std::set<std::string> kHeldAtEnd = {"TUTORIAL.BBS"};

constexpr size_t kScreenWidth = 79;  // columns a line may fill without wrapping
constexpr size_t kPageLines = 23;    // the viewer's More prompt comes after this many lines
constexpr size_t kMessageText = 80;  // bytes of text a message record carries

/// The lines of a file that must end every line with CR LF; a fault is reported and the
/// lines read so far are returned.
std::vector<std::string> crlfLines(const std::string& name, const std::string& bytes) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < bytes.size()) {
        size_t lf = bytes.find('\n', start);
        if (lf == std::string::npos) {
            ADD_FAILURE() << name << ": the last line has no CR LF";
            break;
        }
        if (lf == start || bytes[lf - 1] != '\r') {
            ADD_FAILURE() << name << " line " << lines.size() + 1 << ": ends in LF without CR";
            break;
        }
        std::string line = bytes.substr(start, lf - 1 - start);
        if (line.find('\r') != std::string::npos)
            ADD_FAILURE() << name << " line " << lines.size() + 1 << ": holds a lone CR";
        lines.push_back(line);
        start = lf + 1;
    }
    return lines;
}

/// What a line shows once the output writer has taken its codes out, or the first fault in
/// its codes.  Only the codes the writer acts on are allowed: two hexadecimal digits, CLS,
/// BEEP and PAUSE; any other code is silently dropped by the writer, so it is a typo here.
struct Scanned {
    std::string visible;
    std::string fault;
    std::vector<std::string> codes;
};
Scanned scanCodes(const std::string& line) {
    Scanned out;
    size_t pos = 0;
    while (pos < line.size()) {
        if (line[pos] != '@') {
            out.visible += line[pos++];
            continue;
        }
        size_t close = line.find('@', pos + 1);
        if (close == std::string::npos) {
            out.fault = "an @ that no @ closes (the rest of the line is dropped)";
            return out;
        }
        std::string code = line.substr(pos + 1, close - pos - 1);
        std::string upper = code;
        for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        bool colour = code.size() == 2 && std::isxdigit(static_cast<unsigned char>(code[0])) &&
                      std::isxdigit(static_cast<unsigned char>(code[1]));
        if (!colour && upper != "CLS" && upper != "BEEP" && upper != "PAUSE") {
            out.fault = "the code @" + code + "@ means nothing to the output writer";
            return out;
        }
        out.codes.push_back(upper);
        pos = close + 1;
    }
    return out;
}

TEST(CodeScan, FindsTheFaultsItGuardsAgainst) {
    struct Case {
        const char* line;
        const char* visible;
        bool fault;
    };
    const Case cases[] = {
        {"@0F@Hello @07@world", "Hello world", false},
        {"@pause@@07@", "", false},
        {"@0G@x", "", true},     // not a colour
        {"@SUB@x", "", true},    // a text-table marker has no place in a display file
        {"half @0F", "", true},  // never closed
        {"mail me@home", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        Scanned s = scanCodes(c.line);
        EXPECT_EQ(c.fault, !s.fault.empty()) << s.fault;
        if (!c.fault) {
            EXPECT_EQ(c.visible, s.visible);
        }
    }
}

TEST(DisplayFiles, FitTheScreenInCodesTheWriterKnows) {
    for (const char* name : kDisplayFiles) {
        SCOPED_TRACE(name);
        const std::string bytes = test::ReadFile(kData + name);
        ASSERT_FALSE(bytes.empty()) << kData << name << " is missing or empty";
        // CP437 box drawing saved by a UTF-8 editor would show as three odd characters each.
        EXPECT_EQ(std::string::npos, bytes.find("\xE2\x95")) << "UTF-8 box drawing, not CP437";
        EXPECT_EQ(std::string::npos, bytes.find("\xE2\x94")) << "UTF-8 box drawing, not CP437";
        const std::vector<std::string> lines = crlfLines(name, bytes);
        for (size_t n = 0; n < lines.size(); ++n) {
            SCOPED_TRACE("line " + std::to_string(n + 1));
            Scanned s = scanCodes(lines[n]);
            EXPECT_EQ("", s.fault);
            EXPECT_LE(s.visible.size(), kScreenWidth) << s.visible;
            for (unsigned char c : s.visible)
                EXPECT_TRUE(c >= 32 && c != 127) << "control byte " << int(c);
        }
    }
}

TEST(DisplayFiles, PagesMeetTheViewersMorePrompt) {
    for (const char* name : kDisplayFiles) {
        SCOPED_TRACE(name);
        const std::vector<std::string> lines = crlfLines(name, test::ReadFile(kData + name));
        ASSERT_FALSE(lines.empty());
        auto pauses = [&](size_t n) {
            const std::vector<std::string> codes = scanCodes(lines[n]).codes;
            return std::find(codes.begin(), codes.end(), "PAUSE") != codes.end();
        };
        const size_t last = lines.size() - 1;
        EXPECT_EQ(kHeldAtStart.count(name) == 1, pauses(0)) << "a More prompt first";
        EXPECT_EQ(kHeldAtEnd.count(name) == 1, pauses(last)) << "a More prompt at the end";
        for (size_t n = 1; n < last; ++n)
            EXPECT_FALSE(pauses(n)) << "a More prompt in line " << n + 1;
        if (!kPagedFiles.count(name)) {
            // One screen, with room for the prompt that follows it: a 23rd line would bring
            // the viewer's own More prompt after the last line.
            EXPECT_LT(lines.size(), kPageLines);
            continue;
        }
        // Pages come where the caller's screen is full, which is at no fixed line: a file that
        // numbers its pages would number them wrong on any other height than 24 rows.
        for (const std::string& line : lines)
            EXPECT_EQ(std::string::npos, scanCodes(line).visible.find("page 1 of"))
                << scanCodes(line).visible;
    }
}

TEST(DisplayFiles, WelcomeIsDrawnInCp437Boxes) {
    const std::string bytes = test::ReadFile(kData + "WELCOME.BBS");
    for (char corner : {'\xC9', '\xBB', '\xC8', '\xBC'})  // the four corners of a double box
        EXPECT_NE(std::string::npos, bytes.find(corner)) << int(static_cast<unsigned char>(corner));
}

/// The command words a help file names: every "/WORD" token, upper-cased, without the
/// punctuation that may follow it.
std::set<std::string> namedCommands(const std::string& name) {
    std::set<std::string> words;
    for (const std::string& line : crlfLines(name, test::ReadFile(kData + name))) {
        std::istringstream tokens(scanCodes(line).visible);
        std::string token;
        while (tokens >> token) {
            if (token.size() < 2 || token[0] != '/') continue;
            token = token.substr(1);
            while (token.size() > 1 && std::string(",.;:)").find(token.back()) != std::string::npos)
                token.pop_back();
            for (char& c : token)
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
            words.insert(token);
        }
    }
    return words;
}

TEST(HelpFiles, NameEveryCommandWordAndAlias) {
    std::set<std::string> user = namedCommands("COMMANDS.BBS");
    for (const CommandRow& row : UserCommands())
        for (const std::string& word : row.words) EXPECT_TRUE(user.count(word)) << "/" << word;
    std::set<std::string> room = namedCommands("ROOMCMDS.BBS");
    for (const char* word : {"LOCK", "TITLE", "INVITE", "UNINVITE"})
        EXPECT_TRUE(room.count(word)) << "ROOMCMDS.BBS lacks /" << word;
    std::set<std::string> sysop = namedCommands("SYSCMDS.BBS");
    for (const CommandRow& row : SysopCommands())
        for (const std::string& word : row.words) EXPECT_TRUE(sysop.count(word)) << "/" << word;
}

// ---------------------------------------------------------------------------------------
// The action list.

std::vector<std::string> actionLines() {
    std::vector<std::string> lines =
        crlfLines("MURMURIX.LST", test::ReadFile(kData + "MURMURIX.LST"));
    EXPECT_FALSE(lines.empty()) << kData << "MURMURIX.LST is missing or empty";
    return lines;
}

TEST(ActionList, EveryLineKeepsTheColumns) {
    std::map<std::string, std::set<int>> forms;  // per action, its form numbers
    std::vector<std::string> order;
    for (const std::string& line : actionLines()) {
        SCOPED_TRACE(line);
        ASSERT_GT(line.size(), 13u) << "no template from column 14 on";
        const std::string name = line.substr(0, 9);
        const size_t end = name.find(' ');
        const std::string word = name.substr(0, end);
        // Names are one typeable word; the ninth column stays blank so that the ACTIONS
        // listing, which prints the 9-character columns side by side, keeps names apart.
        EXPECT_FALSE(word.empty()) << "the name must start in column 1";
        EXPECT_LE(word.size(), 8u);
        EXPECT_EQ(std::string::npos, name.find_first_not_of(' ', word.size()))
            << "a space inside the name";
        const std::string form = line.substr(9, 2);
        static const std::set<std::string> kForms = {"-1", " 0", " 1", " 2",
                                                     " 3", " 4", " 5", " 6"};
        EXPECT_TRUE(kForms.count(form)) << "columns 10-11 must hold -1 or 0 to 6, right-aligned";
        EXPECT_EQ("  ", line.substr(11, 2)) << "columns 12-13 are two spaces";
        EXPECT_NE(' ', line[13]) << "the template starts in column 14";
        for (unsigned char c : line) EXPECT_TRUE(c >= 32 && c < 127) << "byte " << int(c);
        if (order.empty() || order.back() != word) {
            EXPECT_FALSE(forms.count(word)) << word << " is split: its lines must lie together";
            order.push_back(word);
        }
        const int number = std::stoi(form);
        EXPECT_TRUE(forms[word].insert(number).second)
            << word << " gives form " << number << " twice";
    }
    EXPECT_GE(order.size(), 40u);
    for (const auto& [word, numbers] : forms) {
        SCOPED_TRACE(word);
        // Form 0 serves every caller who types the name alone (and every fallback); form -1
        // any other words after it, which without it would be refused instead of sent.
        EXPECT_TRUE(numbers.count(0)) << "no form 0";
        EXPECT_TRUE(numbers.count(-1)) << "no form -1";
        EXPECT_LE(numbers.size(), 11u) << "more lines than the lookup window holds";
    }
}

/// Two nodes on shared files in a temporary directory, the shipped texts and action list.
class ActionRendering : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string source = test::ReadFile(kData + "MURMURIX.TXT");
        ASSERT_FALSE(source.empty()) << kData << "MURMURIX.TXT is missing or empty";
        dir.write("MURMURIX.DAT", CompileTextTable(ParseTextSource(source, "MURMURIX.TXT")));
        dir.write("MURMURIX.DTA", "");
        s.board.Cfg.MaxNodes = 2;
        s.board.Cfg.FileLocking = 0;
        s.board.files.text.Open(dir.file("MURMURIX.DAT"), OpenMode::Read);
        s.board.files.nodes.Open(dir.file("MURMURIX.DTA"), OpenMode::ReadWrite);
        InitNodeTable(s.board);
        s.lists.Actions = actionLines();
    }

    /// Puts a caller on node n; the actor is node 1.
    void enter(int n, const std::string& handle, char gender) {
        NodeRecord r;
        r.Active = 1;
        r.RealName = "CALLER " + std::to_string(n);
        r.Handle = handle;
        r.Gender = gender;
        WriteNode(s.board, n, r);
        if (n == 1) {
            s.MyUser.Handle = handle;
            s.MyUser.Gender = gender;
        }
    }

    test::FakePlatform platform;
    Session s{platform};
    test::TempDir dir;
};

size_t visibleWidth(const std::string& text) { return scanCodes(text).visible.size(); }

TEST_F(ActionRendering, EveryActionFitsAMessageForEveryCaller) {
    // The longest handles there are, so that what fits here fits for everybody.
    const std::string actor(16, 'A'), target(16, 'T');
    const std::string freeWord = "chocolates";
    const std::string arguments[] = {"", target, target + " " + freeWord, "at the moon"};
    // Receivers and the actor show it first.
    const std::string lead = GetText(s.board, Text::ActionColor);

    std::set<std::string> names;
    for (const std::string& line : s.lists.Actions) names.insert(TrimUpper(line.substr(0, 9)));
    for (const std::string& name : names) {
        const int first = FindAction(s, name);
        ASSERT_GT(first, 0) << name;
        for (char actorGender : {'M', 'F', 'X'}) {
            for (char targetGender : {'M', 'F', 'X'}) {
                enter(1, actor, actorGender);
                enter(2, target, targetGender);
                for (const std::string& args : arguments) {
                    SCOPED_TRACE(name + " " + args + " (" + actorGender + " to " + targetGender +
                                 ")");
                    const bool targeted = !args.empty() && args[0] == 'T';
                    for (int view : {ActorView, TargetView, OthersView}) {
                        ComposedAction r = ComposeAction(s, first, args, view);
                        ASSERT_FALSE(r.NoForm) << "view " << view;
                        EXPECT_EQ(std::string::npos, r.text.find('`'))
                            << "view " << view << ": a code is left: " << r.text;
                        if (view == TargetView) {
                            EXPECT_EQ(targeted, !r.text.empty()) << r.text;
                            if (!targeted) continue;
                        }
                        ASSERT_FALSE(r.text.empty()) << "view " << view;
                        // "A1", "A2" or "A3", the separator and the rendering in 80 bytes.
                        if (view != ActorView) {
                            EXPECT_LE(3 + r.text.size(), kMessageText)
                                << "view " << view << ": " << r.text;
                        }
                        EXPECT_LE(visibleWidth(lead + r.text), kScreenWidth) << r.text;
                    }
                }
            }
        }
    }
}

}  // namespace
}  // namespace mx
