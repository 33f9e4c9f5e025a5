#include "startup/caller_port.h"

#include "platform/platform.h"
#include "platform/port_choice.h"
#include "startup/command_line.h"
#include "util/strings.h"
#include "visit/session.h"

namespace mx {

PortSettings CallerPortSettings(Session& s, std::vector<std::string>& notes) {
    PortSettings settings;
    settings.port = s.connection.PortNumber;
    settings.dataBits = s.drop.DataBits;
    settings.baud = s.drop.PortBaud;
    settings.handshake = s.board.Cfg.HandShaking;
    settings.ansi = s.drop.GraphicsMode == 1;

    std::string charset = s.options.Charset;
    if (charset.empty()) {
        const std::string env = s.platform.getEnv("MXCHARSET");
        charset = CharsetWord(env);
        if (charset.empty() && !Trim(env).empty())
            notes.push_back("MXCHARSET=" + env +
                            " is none of cp437, utf8 and auto; the caller gets cp437");
    }
    settings.charset = charset == "utf8" ? Charset::Utf8 : Charset::Cp437;
    settings.askCharset = charset == "auto";

    // A DOOR32.SYS telnet caller: the socket the board passed, unless MXPORT decides.  A
    // handle that is no socket here comes from a board that runs its doors on a terminal (or
    // a pipe) and writes the handle of its own process: the caller is on standard input and
    // output then.
    if (s.drop.SocketHandle >= 0 && Trim(s.platform.getEnv("MXPORT")).empty()) {
        if (IsOpenSocket(s.drop.SocketHandle)) {
            settings.socketHandle = s.drop.SocketHandle;
        } else {
            notes.push_back("DOOR32.SYS names socket handle " + Dec(s.drop.SocketHandle) +
                            ", which is not an open socket of this process; the caller is "
                            "taken to be on standard input and output");
        }
    }
    return settings;
}

}  // namespace mx
