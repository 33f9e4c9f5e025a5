/*
 * Turns MXPORT's text and the drop file's socket handle into a PortChoice, and that into a Port.
 * ChoosePort settles which of the two counts; ParsePortChoice returns a complete choice or throws,
 * and OpenPortChoice builds the back end for its kind. Parsing checks only the form of a handle;
 * IsOpenSocket asks the system about it.
 */
#include "platform/port_choice.h"

#include <sys/stat.h>

#include <charconv>

#include "ground/errors.h"
#include "platform/socket_port.h"
#include "platform/stdio_port.h"
#include "platform/tty_port.h"
#include "util/strings.h"

namespace mx {

PortChoice ParsePortChoice(std::string_view value) {
    std::string text = Trim(value);
    PortChoice choice;
    std::string upper = Upper(text);
    if (text.empty() || upper == "STDIO") return choice;
    if (upper.rfind("SOCKET:", 0) == 0) {
        std::string_view digits = std::string_view(text).substr(7);
        int handle = -1;
        auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), handle);
        // The whole rest must be a number: "socket:12" gives 12, while "socket:", "socket:12x" and
        // "socket:-1" fall through to the throw.
        if (!digits.empty() && error == std::errc() && end == digits.data() + digits.size() &&
            handle >= 0) {
            choice.kind = PortChoice::Kind::Socket;
            choice.handle = handle;
            return choice;
        }
    } else if (text[0] == '/') {
        choice.kind = PortChoice::Kind::Device;
        // Taken from the text as written, not the upper-case copy, since device paths are
        // case-sensitive.
        choice.device = text;
        return choice;
    }
    throw RunError(kErrBadPortChoice,
                   "MXPORT=" + std::string(value) +
                       ": expected stdio, socket:<handle> or a device path such as /dev/ttyS0. "
                       "Murmurix ends.");
}

PortChoice ChoosePort(std::string_view mxport, int socketHandle) {
    // A blank MXPORT without a handle also goes this way and comes back as stdio.
    if (!Trim(mxport).empty() || socketHandle < 0) return ParsePortChoice(mxport);
    PortChoice choice;
    choice.kind = PortChoice::Kind::Socket;
    choice.handle = socketHandle;
    return choice;
}

bool IsOpenSocket(int handle) {
    struct stat st {};
    // fstat fails on a descriptor that is not open; files and terminals fail the type test.
    return handle >= 0 && ::fstat(handle, &st) == 0 && S_ISSOCK(st.st_mode);
}

std::string DescribePortChoice(const PortChoice& choice) {
    switch (choice.kind) {
        case PortChoice::Kind::Stdio:
            return "stdio";
        case PortChoice::Kind::Socket:
            return "telnet socket " + std::to_string(choice.handle);
        case PortChoice::Kind::Device:
            return choice.device;
    }
    return {};
}

std::unique_ptr<Port> OpenPortChoice(const PortChoice& choice, const PortSettings& settings) {
    switch (choice.kind) {
        case PortChoice::Kind::Stdio:
            return std::make_unique<StdioPort>();
        case PortChoice::Kind::Socket:
            return std::make_unique<SocketPort>(choice.handle);
        case PortChoice::Kind::Device:
            return std::make_unique<TtyPort>(choice.device, settings);
    }
    return std::make_unique<NullPort>();
}

}  // namespace mx
