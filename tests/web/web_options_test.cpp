// murmurix-web's command line: what each option sets, and one line for each mistake.
#include "web/web_options.h"

#include <gtest/gtest.h>

namespace mx {
namespace {

// Passes argument lists straight to the parser and checks the command it returns together with the
// fields or the message it leaves behind. Good lists come first: one that sets five options, one
// that shows the defaults, then two that pick a command other than Run. A table of bad lists
// follows, each of which must give Mistake and a reason on a single line.
TEST(WebOptions, OptionsAndMistakes) {
    WebOptions o;
    std::string why;
    ASSERT_EQ(WebCommand::Run,
              ParseWebOptions({"--password-file", "pw", "--listen", "0.0.0.0:9000", "--node", "7",
                               "--no-public", "--session-minutes", "5"},
                              o, why))
        << why;
    EXPECT_EQ("0.0.0.0", o.address);
    EXPECT_EQ(9000, o.port);
    EXPECT_EQ(7, o.node);
    EXPECT_FALSE(o.publicPage);
    EXPECT_EQ(5, o.sessionMinutes);

    WebOptions defaults;
    ASSERT_EQ(WebCommand::Run, ParseWebOptions({"--password-file", "pw"}, defaults, why));
    EXPECT_EQ("127.0.0.1", defaults.address);  // never every address unless asked
    EXPECT_EQ(8080, defaults.port);
    EXPECT_EQ(WebCommand::AddSysop,
              ParseWebOptions({"--add-sysop", "sam", "--password-file", "pw"}, o, why));
    // Help is given without a password file, though an empty list is a mistake for lacking one.
    EXPECT_EQ(WebCommand::Help, ParseWebOptions({"--help"}, o, why));

    struct Case {
        std::vector<std::string> args;
        const char* says;
    };
    // Each text is a fragment the message must contain. 70000 is past 65535, the highest TCP port,
    // and 3x begins with a valid number, so its trailing letter must be noticed too.
    const std::vector<Case> mistakes = {
        {{}, "--password-file FILE is needed"},
        {{"--password-file"}, "needs a value"},
        {{"--password-file", "pw", "--tls-pem", "x.pem"}, "unknown option --tls-pem"},
        {{"--password-file", "pw", "--listen", "127.0.0.1:70000"}, "expected ADDRESS:PORT"},
        {{"--password-file", "pw", "--listen", "[::1]:80"}, "expected ADDRESS:PORT"},
        {{"--password-file", "pw", "--node", "0"}, "1 to 255"},
        {{"--password-file", "pw", "--node", "3x"}, "1 to 255"},
        {{"--password-file", "pw", "--session-minutes", "0"}, "1 to 1440"},
        {{"--password-file", "pw", "--add-sysop", "sam:x"}, "a sysop's name"},
        {{"--password-file", "pw", "--add-sysop", "a-name-far-too-long"}, "a sysop's name"},
    };
    for (const Case& c : mistakes) {
        // Fresh options for each list, so nothing set by an earlier one carries over.
        WebOptions m;
        EXPECT_EQ(WebCommand::Mistake, ParseWebOptions(c.args, m, why)) << c.says;
        EXPECT_NE(std::string::npos, why.find(c.says)) << why;
        EXPECT_EQ(std::string::npos, why.find('\n'));
    }
}

}  // namespace
}  // namespace mx
