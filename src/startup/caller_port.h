#pragma once
// How the caller's port is opened: the drop file's port, rates and data bits, the
// configuration's handshaking, a DOOR32.SYS socket handle, and the caller's character set
// (--charset, else MXCHARSET, else cp437; "auto" asks an ANSI terminal).
#include <string>
#include <vector>

#include "platform/port.h"

namespace mx {

struct Session;

/// The settings for s.connection.PortNumber.  What the sysop should know about them (an
/// MXCHARSET not understood, a DOOR32.SYS handle that is no open socket of this process, in
/// which case the caller is taken to be on standard input and output) goes into `notes`.
PortSettings CallerPortSettings(Session& s, std::vector<std::string>& notes);

}  // namespace mx
