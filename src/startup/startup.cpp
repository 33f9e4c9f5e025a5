#include "startup/startup.h"

#include "startup/error_trap.h"
#include "startup/session.h"
#include "startup/shutdown.h"
#include "util/strings.h"

namespace mx {

std::string CommandTail(const std::vector<std::string>& args) {
    std::string tail;
    for (size_t i = 0; i < args.size(); ++i) {
        if (i) tail += ' ';
        tail += args[i];
    }
    size_t b = tail.find_first_not_of(' ');
    return Upper(b == std::string::npos ? std::string() : tail.substr(b));
}

bool HasSwitch(const std::string& tail, const std::string& word) {
    return tail.find(word) != std::string::npos;
}

void RunStartup(Session& s) { EndProgram(s); }

int MurmurixMain(Platform& platform, const std::vector<std::string>& args) {
    Session s(platform);
    s.args = args;
    return RunTrapped(s, [](Session& session) { RunStartup(session); });
}

}  // namespace mx
