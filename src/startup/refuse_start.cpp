#include "startup/refuse_start.h"

#include "files/log.h"
#include "ground/session.h"
#include "platform/platform.h"
#include "startup/local_print.h"
#include "startup/shutdown.h"
#include "terminal/output.h"
#include "terminal/time_limits.h"

namespace mx {

void RefuseStart(Session& s, const std::string& forSysop, const std::string& forCaller) {
    s.platform.reportError("murmurix: " + forSysop);
    PrintLine(s, forSysop);
    LogLine(s, forSysop);
    if (!forCaller.empty()) {
        OutText(s, "", LineEnd::NewLine);
        OutText(s, forCaller, LineEnd::NewLine);
        WaitOneSecond(s);
    }
    NoteWayOut(s, "refused at start-up");
    ClosingStep(s);
}

}  // namespace mx
