#pragma once
// Which back end serves the caller, from the environment variable MXPORT:
//   unset or "stdio"   standard input and output (the default)
//   "socket:N"         the inherited TCP socket with handle N, spoken to in telnet
//   "/dev/..."         a serial device
// When MXPORT is unset and the drop file passed a socket handle (DOOR32.SYS comm type 2), that
// socket.  In LOCAL mode (port 0) there is no back end: the port is inert.
#include <memory>
#include <string>
#include <string_view>

#include "ground/errors.h"
#include "platform/port.h"

namespace mx {

struct PortChoice {
    enum class Kind { Stdio, Socket, Device };
    Kind kind = Kind::Stdio;
    int handle = -1;     // Socket
    std::string device;  // Device
};

/// Reads MXPORT's value.  Throws RunError{52} saying what is accepted when the value is none of
/// the forms above.
PortChoice ParsePortChoice(std::string_view value);
/// What the back end will be called before it is opened (the notice of the inert port).
std::string DescribePortChoice(const PortChoice& choice);
/// The choice for MXPORT's value and the drop file's socket handle (-1: none).
PortChoice ChoosePort(std::string_view mxport, int socketHandle);
/// True when the handle is an open socket of this process.
bool IsOpenSocket(int handle);
/// Opens the chosen back end.  Throws RunError with a message for the sysop when it cannot.
std::unique_ptr<Port> OpenPortChoice(const PortChoice& choice, const PortSettings& settings);

}  // namespace mx
