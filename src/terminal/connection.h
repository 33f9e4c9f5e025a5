#pragma once
// The caller's connection as the program calls it: the serial facility's operations on the
// Port the platform opened, the hang-up, and the carrier watch.  The port only reports a lost
// carrier; the visit acts on it at its named points (the chat loop's pass and GetKey), through
// CheckCarrier here.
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
/// The next key from the caller (one byte, or NUL and a scan code); empty when none waits.
std::string PortReadKey(Session& s);
void PortSendText(Session& s, std::string_view text);
void PortSetDtr(Session& s, int on);
void PortSetCarrierWatch(Session& s, int mode);
std::string PortNotice(Session& s);
/// The rows of the caller's screen: what the connection tells (telnet's window size, a
/// pseudo-terminal's size), the local screen's rows for a local caller, 0 when not known.
int CallerRows(Session& s);
/// The columns of the caller's screen, told as CallerRows; the local screen's for a local
/// caller, 80 when not known.
int CallerCols(Session& s);
/// The rows of a page for the More prompt: the caller's real rows when the connection tells
/// them (CallerRows), else the drop file's page length, else the 24 rows of a terminal.
int PageRows(Session& s);
/// How long output may wait for a caller who takes none: the chat's keyboard time-out
/// (Cfg.ComplexTimeOut), or a minute when that is not a positive number of seconds.
int OutputTimeoutSeconds(const Session& s);
/// Gives the open port its output time-out.
void PortSetOutputTimeout(Session& s);

/// Drops DTR, waits one second, raises DTR again (not in LOCAL mode).
void HangUp(Session& s);

/// True once the connection is gone while carrier loss is watched (never in LOCAL mode).
bool CarrierLost(Session& s);
/// The carrier-loss handler: when the carrier is lost and watched, tells the other nodes,
/// shows "NO CARRIER" and raises the clean abort; otherwise returns.
void CheckCarrier(Session& s);

}  // namespace mx
