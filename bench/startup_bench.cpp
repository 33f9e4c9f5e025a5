// Start-up time of a returning caller: from the exec of a node to its chat prompt on the
// caller's terminal, against starting a trivial process (fork, exec and exit of /bin/true).
#include <sys/wait.h>
#include <unistd.h>

#include "benchmarks.h"
#include "chat_installation.h"

namespace mx::bench {
namespace {

using namespace std::chrono;

double ms(SteadyClock::duration d) { return duration<double, std::milli>(d).count(); }

double trivialProcess() {
    const auto start = SteadyClock::now();
    pid_t pid = fork();
    if (pid == 0) {
        char* argv[] = {const_cast<char*>("/bin/true"), nullptr};
        execv(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    waitpid(pid, &status, 0);
    return ms(SteadyClock::now() - start);
}

}  // namespace

void StartupBench(Report& report, const Options& options) {
    Progress("startup: " + std::to_string(options.startupRuns) + " starts");
    ChatInstallation inst(1);
    std::vector<double> ours, trivial;
    for (int run = 1; run <= options.startupRuns; ++run) {
        const auto start = SteadyClock::now();
        auto node = inst.Start(1);
        auto prompt = node->WaitForOutput(ChatInstallation::kPromptBytes, 0, seconds(10));
        if (!prompt) {
            report.Failure("startup: no chat prompt within 10 s:\n" + node->Screen().Text());
            return;
        }
        ours.push_back(ms(*prompt - start));
        // The caller must see the prompt, at the bottom of the welcome screen.
        node->Settle(milliseconds(20), seconds(1));
        const auto& screen = node->Screen();
        if (screen.Row(screen.CursorRow()) != ">") {
            report.Failure("startup: the cursor is not at the chat prompt:\n" + screen.Text());
            return;
        }
        if (!node->Quit(seconds(5))) {
            report.Failure("startup: the node did not leave on /q");
            return;
        }
        trivial.push_back(trivialProcess());
    }
    // Today's figure is the ratio to /bin/true: the machine's load moves both alike.
    const Summary mine = Summarize(ours), base = Summarize(trivial);
    report.Add({"start-up to the chat prompt, returning caller", "ms", mine,
                "fork + exec + exit of /bin/true", base, "", Verdict::None, "startup-ratio", false,
                base.p50 > 0 ? mine.p50 / base.p50 : -1, true});
}

}  // namespace mx::bench
