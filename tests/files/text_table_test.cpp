#include "files/text_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <random>
#include <set>
#include <sstream>

#include "files/shared_files.h"
#include "files/text_source.h"
#include "ground/errors.h"
#include "platform/dos_files.h"
#include "support/fake_platform.h"
#include "support/temp_dir.h"
#include "terminal/output.h"
#include "visit/session.h"

namespace mx {
namespace {

std::string defaultSource() {
    return test::ReadFile(std::string(MX_SOURCE_DIR) + "/data/MURMURIX.TXT");
}

// One 129-byte record as the table holds it.
std::string record(uint8_t length, std::string_view bytes) {
    std::string r(kTextRecordSize, '\0');
    r[0] = static_cast<char>(length);
    r.replace(1, std::min(bytes.size(), kTextMaxLength), bytes.substr(0, kTextMaxLength));
    return r;
}

// Text n of the node's table, whether or not the program names it.
std::string textNumber(Session& s, int n, std::string_view sub = {}) {
    return GetText(s.board, static_cast<Text>(n), sub);
}

// A node whose text table is the given bytes.
class TableTest : public ::testing::Test {
protected:
    void install(std::string_view table) {
        s.board.files.text.Close();
        dir.write("MURMURIX.DAT", table);
        s.board.files.text.Open(dir.file("MURMURIX.DAT"), OpenMode::Read);
        ForgetTexts(s.board);
    }
    test::TempDir dir;
    test::FakePlatform platform;
    Session s{platform};
};

TEST(SubstituteText, Markers) {
    struct Case {
        std::string text, sub, want;
    };
    const Case cases[] = {
        {"You have @SUB@ minutes", "12", "You have 12 minutes"},
        {"@sub@ and @Sub@", "x", "x and x"},  // any letter case
        {"@SUB@-@SUB@", "a much longer substitution",
         "a much longer substitution-a much longer substitution"},
        {"[@SUB@]", "@SUB@", "[@SUB@]"},                // inserted text is not scanned
        {"@0F@Hi @SUB@@07@", "Bob", "@0F@Hi Bob@07@"},  // colour codes stay for OutText
        {"@@SUB@", "x", "@x"},                          // the second "@" starts it
        {"@SUB", "x", "@SUB"},                          // cut short: no marker
        {"no marker", "", "no marker"},
        {"@SUB@", "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(c.want, SubstituteText(c.text, c.sub));
    }
}

TEST_F(TableTest, RecordsByNumber) {
    install(record(5, "first") + record(0, "filler is ignored") +
            record(200, std::string(128, 'x')) + record(11, "@SUB@ left;and filler"));
    EXPECT_EQ("first", textNumber(s, 1));
    EXPECT_EQ("", textNumber(s, 2));                     // length 0
    EXPECT_EQ(std::string(128, 'x'), textNumber(s, 3));  // a length above 128 takes all 128
    EXPECT_EQ("9 left;", textNumber(s, 4, "9"));         // the first 11 bytes only
    EXPECT_EQ("", textNumber(s, 5));                     // beyond the table
    EXPECT_EQ("", textNumber(s, 30000));
    EXPECT_EQ("", textNumber(s, 0));
    EXPECT_EQ("", textNumber(s, -3));
}

TEST_F(TableTest, RecordCutShortGivesWhatIsThere) {
    install(record(5, "first") + std::string("\x0A"
                                             "abc",
                                             4));
    EXPECT_EQ("abc", textNumber(s, 2));
}

TEST_F(TableTest, TableNotOpenGivesEmptyTexts) { EXPECT_EQ("", textNumber(s, 1)); }

// The table is read once and kept; a table the sysop installs while nodes run, written over
// the old one or put in its place under the name, is read again at the next refresh.
TEST_F(TableTest, ANewTableIsReadAgainAtTheRefresh) {
    install(record(3, "old"));
    EXPECT_EQ("old", textNumber(s, 1));
    dir.write("MURMURIX.DAT", record(3, "new") + record(4, "more"));  // written over
    EXPECT_EQ("old", textNumber(s, 1));
    RefreshTexts(s.board);
    EXPECT_EQ("new", textNumber(s, 1));
    EXPECT_EQ("more", textNumber(s, 2));
    RefreshTexts(s.board);  // unchanged: nothing to do
    EXPECT_EQ("new", textNumber(s, 1));

    dir.write("NEXT.DAT", record(4, "next"));  // a new file moved in under the name
    ASSERT_EQ(0, std::rename(dir.file("NEXT.DAT").c_str(), dir.file("MURMURIX.DAT").c_str()));
    RefreshTexts(s.board);
    EXPECT_EQ("next", textNumber(s, 1));
    EXPECT_EQ("", textNumber(s, 2));
}

TEST(ParseTextSource, EntriesAndComments) {
    const std::string source =
        "# a comment\r\n"
        "\n"
        "   \t \n"
        "1 Hello\r\n"
        "2  two leading blanks kept, trailing too  \n"
        "  3 indented number\n"
        "0004 @0F@codes as written @SUB@\n"
        "5\n"
        "6 \n"
        "7 # not a comment\n"
        "8 \xB3\xC4 CP437 bytes\n"
        "9 last line without a line end";
    const std::map<int, std::string> want = {
        {1, "Hello"},
        {2, " two leading blanks kept, trailing too  "},
        {3, "indented number"},
        {4, "@0F@codes as written @SUB@"},
        {5, ""},
        {6, ""},
        {7, "# not a comment"},
        {8, "\xB3\xC4 CP437 bytes"},
        {9, "last line without a line end"},
    };
    EXPECT_EQ(want, ParseTextSource(source, "T.TXT"));
}

TEST(ParseTextSource, ErrorsNameTheLine) {
    struct Case {
        std::string source, message;
    };
    const std::string longText(140, 'a');
    const Case cases[] = {
        {"1 a\n2 b\n3 c\n4 d\n5 e\n6 f\n7 g\n8 h\n9 i\n10 j\n11 k\n97 " + longText + "\n",
         "MURMURIX.TXT line 12: text 97 is 140 bytes long; a text holds at most 128"},
        {"1 a\n5 b\n1 c\n", "MURMURIX.TXT line 3: text 1 is already given on line 1"},
        {"1 a\nhello there\n",
         "MURMURIX.TXT line 2: \"hello there\" does not start with a text number; an entry is "
         "\"number text\" and a comment starts with #"},
        {"0 zero\n",
         "MURMURIX.TXT line 1: text number 0 is out of range; texts are numbered 1 to 32767"},
        {"\n99999999999999999999 big\n",
         "MURMURIX.TXT line 2: text number 99999999999999999999 is out of range; texts are "
         "numbered 1 to 32767"},
        {"12\ttab\n",
         "MURMURIX.TXT line 1: text 12: the number must be followed by one space and the text"},
        {"12x\n",
         "MURMURIX.TXT line 1: text 12: the number must be followed by one space and the text"},
        {"-4 minus\n",
         "MURMURIX.TXT line 1: \"-4 minus\" does not start with a text number; an entry is "
         "\"number text\" and a comment starts with #"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        try {
            ParseTextSource(c.source, "MURMURIX.TXT");
            ADD_FAILURE() << "no error";
        } catch (const RunError& e) {
            EXPECT_EQ(c.message, e.what());
        }
    }
    // 128 bytes is the most a text holds; a CR of a CR LF line end does not count.
    EXPECT_NO_THROW(ParseTextSource("1 " + std::string(128, 'b') + "\r\n", "MURMURIX.TXT"));
}

TEST(CompileTextTable, GoldenBytesAndRoundTrip) {
    const std::map<int, std::string> texts = {{1, "Hi"}, {3, std::string(128, 'z')}};
    const std::string table = CompileTextTable(texts);
    ASSERT_EQ(3 * kTextRecordSize, table.size());
    EXPECT_EQ(record(2, "Hi"), table.substr(0, kTextRecordSize));
    EXPECT_EQ(std::string(kTextRecordSize, '\0'), table.substr(kTextRecordSize, kTextRecordSize));
    EXPECT_EQ('\x80', table[2 * kTextRecordSize]);
    EXPECT_EQ(texts, DecompileTextTable(table));
    EXPECT_EQ(texts, ParseTextSource(FormatTextSource(texts), "X"));
    EXPECT_EQ("", CompileTextTable({}));
}

TEST(FormatTextSource, LineBreakInATextIsRefused) {
    try {
        FormatTextSource({{1, "fine"}, {7, "two\r\nlines"}});
        ADD_FAILURE() << "no error";
    } catch (const RunError& e) {
        EXPECT_NE(std::string::npos, std::string(e.what()).find("text 7 holds a line-break byte"));
    }
}

// Every truncation of a valid table and a few thousand corrupted bytes: GetText and the
// decompiler give texts of at most 128 bytes and never fail.
TEST_F(TableTest, DamagedTablesNeverFail) {
    const std::string good = CompileTextTable(ParseTextSource(defaultSource(), "MURMURIX.TXT"));
    ASSERT_GT(good.size(), 100 * kTextRecordSize);
    std::mt19937 random(7);
    for (int round = 0; round < 60; ++round) {
        std::string table = good;
        if (round % 2 == 0) {
            table.resize(random() % good.size());
        } else {
            for (int i = 0; i < 200; ++i)
                table[random() % table.size()] = static_cast<char>(random());
        }
        install(table);
        for (int n : {1, 2, 60, 97, 129, 195, 196, 400}) {
            std::string text = textNumber(s, n, "@SUB@");
            EXPECT_LE(text.size(), kTextMaxLength);
        }
        for (const auto& [n, text] : DecompileTextTable(table))
            EXPECT_LE(text.size(), kTextMaxLength) << n;
    }
}

// Every truncation and random damage of the default source either parses or names the
// line that is wrong; nothing else can happen.
TEST(ParseTextSource, DamagedSourcesGiveAClearError) {
    const std::string good = defaultSource();
    const int lines = static_cast<int>(std::count(good.begin(), good.end(), '\n')) + 1;
    auto check = [&](const std::string& source) {
        try {
            for (const auto& [n, text] : ParseTextSource(source, "MURMURIX.TXT")) {
                EXPECT_GE(n, 1);
                EXPECT_LE(text.size(), kTextMaxLength);
            }
        } catch (const RunError& e) {
            const std::string message = e.what();
            ASSERT_EQ(0u, message.rfind("MURMURIX.TXT line ", 0)) << message;
            EXPECT_LE(std::stoi(message.substr(18)), lines) << message;
        }
    };
    for (size_t cut = 0; cut < good.size(); cut += 13) check(good.substr(0, cut));
    std::mt19937 random(11);
    for (int round = 0; round < 300; ++round) {
        std::string source = good;
        for (int i = 0; i < 3; ++i) source[random() % source.size()] = static_cast<char>(random());
        check(source);
    }
}

// The installation's own source: every text the program asks for is there, texts that get a
// value carry the marker, and every code in it is one the output writer knows.
TEST(DefaultTexts, CompleteAndWellFormed) {
    const std::map<int, std::string> texts = ParseTextSource(defaultSource(), "MURMURIX.TXT");
    std::set<int> used = {
        1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  15,  16,  17,  18,  19,
        21,  22,  23,  25,  26,  28,  29,  31,  32,  33,  35,  37,  38,  39,  41,  42,  43,  45,
        46,  47,  48,  49,  50,  51,  53,  54,  55,  56,  57,  58,  59,  60,  61,  64,  65,  66,
        67,  68,  69,  70,  71,  72,  73,  74,  75,  76,  77,  78,  79,  85,  86,  87,  89,  90,
        91,  92,  97,  98,  99,  100, 101, 102, 103, 104, 106, 107, 108, 109, 110, 111, 112, 113,
        114, 115, 116, 117, 119, 120, 121, 130, 131, 132, 133, 134, 135, 136, 141, 142, 143, 144,
        145, 146, 147, 148, 150, 151, 153, 155, 156, 158, 159, 160, 161, 163, 164, 165, 166, 167,
        168, 169, 170, 171, 172, 173, 174, 175, 178, 179, 180, 181, 182, 183, 184, 185, 186, 190,
        191, 192, 193, 194, 195, 187, 188, 189, 196, 197, 198, 199, 200, 201, 202, 203, 204};
    std::set<int> withValue = {4,   17,  18,  19,  25,  26,  31,  46,  47,  48,  49,  50,  55,
                               64,  65,  68,  69,  70,  77,  97,  99,  100, 109, 132, 133, 141,
                               143, 147, 150, 151, 153, 158, 159, 161, 167, 168, 169, 170, 172,
                               182, 185, 186, 190, 191, 192, 193, 194, 195, 198, 204};
    // The chat-network link's users-list line, entry notice and notices in MAIN.
    used.insert({210, 211, 212, 213, 214, 215, 230, 231, 232});
    withValue.insert({214, 215, 230, 232});
    // The sysop commands' answers, the way to the commands, a cut room title.
    for (int n = 260; n <= 274; ++n) used.insert(n);
    withValue.insert({260, 261, 262, 263, 264, 265, 266, 267, 270, 271, 272, 274});
    // Lines that wait for the sending rule, a reader the ring ran ahead of, and a message to
    // it among what it missed.
    used.insert({280, 281, 282, 283, 284});
    withValue.insert({281, 284});
    for (int n : used) {
        SCOPED_TRACE(n);
        auto it = texts.find(n);
        ASSERT_NE(texts.end(), it);
        const std::string& text = it->second;
        EXPECT_EQ(withValue.count(n) == 1, text != SubstituteText(text, "\x01"));
        // Editors strip trailing blanks; a text that needs one ends in a colour code.
        EXPECT_TRUE(text.empty() || text.back() != ' ');
        // Codes: "@", two hexadecimal digits or a known word, "@"; none left open.
        size_t at = 0;
        while ((at = text.find('@', at)) != std::string::npos) {
            size_t close = text.find('@', at + 1);
            ASSERT_NE(std::string::npos, close) << "open code in: " << text;
            const std::string code = text.substr(at + 1, close - at - 1);
            const bool colour = code.size() == 2 &&
                                std::isxdigit(static_cast<unsigned char>(code[0])) &&
                                std::isxdigit(static_cast<unsigned char>(code[1]));
            EXPECT_TRUE(colour || code == "SUB" || code == "CLS" || code == "BEEP" ||
                        code == "PAUSE")
                << "code @" << code << "@ in: " << text;
            at = close + 1;
        }
    }
    for (const auto& [n, text] : texts)
        EXPECT_TRUE(used.count(n)) << "text " << n << " is not used";
}

// The build compiles the default source into the build tree; the result is that source.
TEST(DefaultTexts, BuildTreeHoldsTheCompiledTable) {
    const std::string built = test::ReadFile(std::string(MX_BINARY_DIR) + "/data/MURMURIX.DAT");
    ASSERT_FALSE(built.empty()) << "no MURMURIX.DAT in the build tree";
    EXPECT_EQ(CompileTextTable(ParseTextSource(defaultSource(), "MURMURIX.TXT")), built);
}

// The mxtext tool as an installer runs it.
class MxtextTool : public ::testing::Test {
protected:
    // Runs mxtext with the arguments; returns its exit code, stderr in `errors`.
    int run(const std::string& arguments) {
        const std::string command = std::string(MX_BINARY_DIR) + "/mxtext " + arguments + " >" +
                                    dir.file("out") + " 2>" + dir.file("err") + "; echo $? >" +
                                    dir.file("rc");
        if (std::system(command.c_str()) != 0) return -1;
        errors = dir.read("err");
        output = dir.read("out");
        return std::stoi(dir.read("rc"));
    }
    test::TempDir dir;
    std::string errors, output;
};

TEST_F(MxtextTool, CompileAndDecompileRoundTrip) {
    dir.write("MURMURIX.TXT", defaultSource());
    ASSERT_EQ(0, run("compile " + dir.file("MURMURIX.TXT") + " " + dir.file("MURMURIX.DAT")))
        << errors;
    const std::string table = dir.read("MURMURIX.DAT");
    EXPECT_EQ(CompileTextTable(ParseTextSource(defaultSource(), "S")), table);

    ASSERT_EQ(0, run("decompile " + dir.file("MURMURIX.DAT") + " " + dir.file("BACK.TXT")))
        << errors;
    EXPECT_EQ(ParseTextSource(defaultSource(), "S"), ParseTextSource(dir.read("BACK.TXT"), "B"));
    ASSERT_EQ(0, run("compile " + dir.file("BACK.TXT") + " " + dir.file("AGAIN.DAT"))) << errors;
    EXPECT_EQ(table, dir.read("AGAIN.DAT"));

    ASSERT_EQ(0, run("decompile " + dir.file("MURMURIX.DAT")));  // to standard output
    EXPECT_EQ(dir.read("BACK.TXT"), output);
}

TEST_F(MxtextTool, ErrorsAreClearAndLeaveNoTable) {
    std::string source;
    for (int n = 1; n <= 11; ++n) source += std::to_string(n) + " text\n";
    source += "97 " + std::string(140, 'x') + "\n";
    dir.write("MURMURIX.TXT", source);
    dir.write("OLD.DAT", "previous table");
    EXPECT_NE(0, run("compile " + dir.file("MURMURIX.TXT") + " " + dir.file("OLD.DAT")));
    EXPECT_NE(
        std::string::npos,
        errors.find("MURMURIX.TXT line 12: text 97 is 140 bytes long; a text holds at most 128"))
        << errors;
    EXPECT_EQ("previous table", dir.read("OLD.DAT"));

    EXPECT_NE(0, run("compile " + dir.file("NONE.TXT") + " " + dir.file("X.DAT")));
    EXPECT_NE(std::string::npos, errors.find("cannot open " + dir.file("NONE.TXT"))) << errors;

    dir.write("EMPTY.TXT", "# nothing but a comment\n");
    EXPECT_NE(0, run("compile " + dir.file("EMPTY.TXT") + " " + dir.file("X.DAT")));
    EXPECT_NE(std::string::npos, errors.find("no texts")) << errors;

    EXPECT_EQ(2, run("compile only-one-argument"));
    EXPECT_NE(std::string::npos, errors.find("usage: mxtext compile SOURCE OUT.DAT"));
    EXPECT_EQ(2, run("frobnicate a b"));
}

TEST_F(MxtextTool, DamagedTableIsDecompiledWithWarnings) {
    dir.write("BAD.DAT", record(3, "one") + record(200, std::string(128, 'y')) +
                             record(9, "cut").substr(0, 3));
    ASSERT_EQ(0, run("decompile " + dir.file("BAD.DAT") + " " + dir.file("BAD.TXT"))) << errors;
    EXPECT_NE(std::string::npos, errors.find("text 2 has the length 200; all 128 bytes are taken"))
        << errors;
    EXPECT_NE(std::string::npos, errors.find("text 3 is cut short")) << errors;
    const std::map<int, std::string> want = {{1, "one"}, {2, std::string(128, 'y')}, {3, "cu"}};
    EXPECT_EQ(want, ParseTextSource(dir.read("BAD.TXT"), "BAD.TXT"));

    dir.write("BREAK.DAT", record(4, "a\r\nb"));
    EXPECT_NE(0, run("decompile " + dir.file("BREAK.DAT") + " " + dir.file("BREAK.TXT")));
    EXPECT_NE(std::string::npos, errors.find("text 1 holds a line-break byte")) << errors;
}

}  // namespace
}  // namespace mx
