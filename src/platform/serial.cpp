/*
 * Passes the session's serial calls on to the port its platform holds. Flushing, polling, reading
 * and sending also test the carrier afterwards, while opening, closing, DTR, the watch mode and
 * the notice do not.
 */
#include "platform/serial.h"

#include "startup/error_trap.h"
#include "startup/session.h"

namespace mx {
namespace {

void checkCarrier(Session& s) {
    // While a loss is being handled, port calls made by the handler must not start it again.
    if (!s.visit.CarrierHandlerInstalled || s.visit.HandlingCarrierLoss) return;
    if (s.platform.port().CarrierLost()) OnCarrierLost(s);
}

}  // namespace

void PortOpen(Session& s, const PortSettings& settings) { s.platform.openPort(settings); }

void PortClose(Session& s) { s.platform.port().Close(); }

void PortFlushInput(Session& s) {
    s.platform.port().FlushInput();
    checkCarrier(s);
}

bool PortCharsWaiting(Session& s) {
    // The answer is taken before the carrier test, which may run OnCarrierLost.
    bool waiting = s.platform.port().CharsWaiting();
    checkCarrier(s);
    return waiting;
}

uint8_t PortReadChar(Session& s) {
    uint8_t c = s.platform.port().ReadChar();
    checkCarrier(s);
    return c;
}

void PortSendText(Session& s, std::string_view text) {
    s.platform.port().SendText(text);
    checkCarrier(s);
}

void PortSetDtr(Session& s, int on) { s.platform.port().SetDtr(on != 0); }

void PortSetCarrierWatch(Session& s, int mode) { s.platform.port().SetCarrierWatch(mode); }

std::string PortNotice(Session& s) { return s.platform.port().Notice(); }

float DVDetect(Session&) { return -1.0f; }

void DVPause(Session& s) { s.platform.idle(1); }

}  // namespace mx
