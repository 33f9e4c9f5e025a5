/*
 * Checks how a port setting's text is parsed into a kind, handle and device, how that choice is
 * described, and that unusable text is refused with a RunError.
 */
#include "platform/port_choice.h"

#include <gtest/gtest.h>

#include "ground/errors.h"

namespace mx {

TEST(PortChoice, MxportForms) {
    using Kind = PortChoice::Kind;
    struct Case {
        const char* value;
        Kind kind;
        int handle;
        const char* device;
        const char* name;
    };
    // An empty value means stdio, and " STDIO " shows that letter case and surrounding blanks do
    // not matter. A handle of -1 or an empty device marks a field its kind does not use.
    const Case cases[] = {
        {"", Kind::Stdio, -1, "", "stdio"},
        {"stdio", Kind::Stdio, -1, "", "stdio"},
        {" STDIO ", Kind::Stdio, -1, "", "stdio"},
        {"socket:5", Kind::Socket, 5, "", "telnet socket 5"},
        {"Socket:12", Kind::Socket, 12, "", "telnet socket 12"},
        {"/dev/ttyS1", Kind::Device, -1, "/dev/ttyS1", "/dev/ttyS1"},
        {"/dev/ttyUSB0", Kind::Device, -1, "/dev/ttyUSB0", "/dev/ttyUSB0"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        PortChoice choice = ParsePortChoice(c.value);
        EXPECT_EQ(c.kind, choice.kind);
        EXPECT_EQ(c.handle, choice.handle);
        EXPECT_EQ(c.device, choice.device);
        EXPECT_EQ(c.name, DescribePortChoice(choice));
    }
}

TEST(PortChoice, ValuesThatNameNoBackEnd) {
    // "socket:5x" must fail as a whole rather than be taken as handle 5, and "ttyS0" fails for
    // want of its /dev/ path.
    for (const char* value :
         {"socket:", "socket:x", "socket:-1", "socket:5x", "com1", "ttyS0", "tcp:23"}) {
        SCOPED_TRACE(value);
        try {
            ParsePortChoice(value);
            // Reached only when the parser does not throw; without it an accepted value would pass
            // unnoticed.
            ADD_FAILURE() << "accepted";
        } catch (const RunError& e) {
            EXPECT_EQ(52, e.code);
            std::string what = e.what();
            EXPECT_NE(std::string::npos, what.find(std::string("MXPORT=") + value));
            EXPECT_NE(std::string::npos, what.find("socket:<handle>"));
        }
    }
}

}  // namespace mx
