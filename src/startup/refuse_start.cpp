#include "startup/refuse_start.h"

#include "startup/local_print.h"
#include "startup/shutdown.h"
#include "startup/start_failure.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"
#include "visit/session.h"

namespace mx {

void RefuseStart(Session& s, const std::string& forSysop, const std::string& forCaller) {
    // The sysop's line as every refused start gives it (standard error and the log).
    ReportStartFailure(s, forSysop, Refusal::Quiet);
    PrintLine(s, forSysop);
    if (!forCaller.empty()) {
        WriteLine(s);
        OutText(s, forCaller, LineEnd::NewLine);
        WaitOneSecond(s);
    }
    NoteWayOut(s, "refused at start-up");
    ClosingStep(s);
}

}  // namespace mx
