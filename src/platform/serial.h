#pragma once
// The serial facility as the program calls it.  Each operation forwards to the Port the
// platform opened and then tests the carrier: once the connection is gone and the carrier
// handler is armed, OnCarrierLost runs right after the call that noticed it.
#include <cstdint>
#include <string>
#include <string_view>

#include "platform/port.h"

namespace mx {

struct Session;

void PortOpen(Session& s, const PortSettings& settings);
void PortClose(Session& s);
void PortFlushInput(Session& s);
bool PortCharsWaiting(Session& s);
uint8_t PortReadChar(Session& s);
void PortSendText(Session& s, std::string_view text);
void PortSetDtr(Session& s, int on);
void PortSetCarrierWatch(Session& s, int mode);
std::string PortNotice(Session& s);

/// DESQview does not exist here: always -1.
float DVDetect(Session& s);
/// Gives up the rest of the time slice: a short idle wait.
void DVPause(Session& s);

}  // namespace mx
