#pragma once
// Signals the node acts on.  SIGTERM and SIGINT ask for the end of the visit: the idle wait
// turns the request into the clean abort, so the node's records are cleared as on any other
// abort.  SIGHUP is the hang-up of the terminal the program runs on: carrier loss for the
// stdio connection, an end request otherwise.  SIGPIPE is ignored: a closed connection is
// seen as a failed write (carrier loss), never as a killed process.  SIGXFSZ is ignored too:
// a file-size limit (ulimit -f) makes the write that passes it fail with EFBIG, an error the
// trap handles with the node's clean-up, instead of killing the process and leaving its
// records behind.  SIGWINCH says the local terminal changed its size.
//
// A handler can do almost nothing safely, so it only sets a flag and writes one byte to a
// pipe that the idle wait polls: a signal ends a wait at once instead of at the next timeout.
// Signal dispositions belong to the process, so this is the one place with process state.

namespace mx {

/// Installs the handlers while at least one of these objects lives; the dispositions found
/// are restored when the last one goes.
class SignalHandlers {
public:
    SignalHandlers();
    ~SignalHandlers();
    SignalHandlers(const SignalHandlers&) = delete;
    SignalHandlers& operator=(const SignalHandlers&) = delete;
};

/// A descriptor that becomes readable when a handled signal arrives; -1 when none installed.
int SignalWakeFd();
/// Reads away the wake-up bytes.
void DrainSignalWake();
/// The signal (SIGTERM or SIGINT) once for each burst of them, 0 when none came: the request
/// is consumed.
int TakeTerminateRequest();
/// True while a SIGTERM/SIGINT waits to be taken.
bool TerminatePending();
/// True from the first SIGHUP on.
bool HangupSeen();
/// True once after the terminal's size changed (SIGWINCH).
bool TakeResize();

}  // namespace mx
