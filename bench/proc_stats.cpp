/*
 * Turns the text the kernel offers under /proc into CPU times in seconds and memory sizes in kB.
 * Each call opens the files afresh and keeps nothing between calls. A process that cannot be read
 * gives an empty optional, which CpuSeconds passes over.
 */
#include "proc_stats.h"

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace mx::bench {

std::optional<CpuTime> ReadCpu(pid_t pid) {
    const std::string base = "/proc/" + std::to_string(pid);
    std::ifstream stat(base + "/stat");
    std::string line;
    if (!std::getline(stat, line)) return std::nullopt;
    // The command name in parentheses may hold blanks: fields are counted after its end.
    const size_t close = line.rfind(')');
    if (close == std::string::npos) return std::nullopt;
    // Skips the parenthesis and the blank after it, so that the first word is field 3: in "7 (a b)
    // S 1" the stream starts at "S".
    std::istringstream fields(line.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int n = 3; n <= 15 && fields >> field; ++n) {
        if (n == 14) utime = std::stoull(field);
        if (n == 15) stime = std::stoull(field);
    }
    CpuTime t;
    t.statSeconds = static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
    // schedstat is kept per thread: the process's is the sum over its threads.
    std::error_code error;
    // If the directory cannot be opened, the loop does not run: the schedstat sums stay 0 while
    // statSeconds keeps its value.
    for (const auto& task : std::filesystem::directory_iterator(base + "/task", error)) {
        std::ifstream sched(task.path() / "schedstat");
        unsigned long long runNs = 0, waitNs = 0, slices = 0;
        // A thread that ended since the listing fails here and adds nothing.
        if (sched >> runNs >> waitNs >> slices) {
            t.schedSeconds += static_cast<double>(runNs) / 1e9;
            t.waitSeconds += static_cast<double>(waitNs) / 1e9;
            t.slices += static_cast<double>(slices);
        }
    }
    return t;
}

std::optional<Memory> ReadMemory(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/smaps_rollup");
    if (!in) return std::nullopt;
    Memory m;
    bool any = false;
    std::string key;
    double kb = 0;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        // Drops lines whose second word is no number, such as the address range at the top.
        if (!(words >> key >> kb)) continue;
        if (key == "Rss:") m.rssKb = kb, any = true;
        if (key == "Pss:") m.pssKb = kb;
        if (key == "Private_Clean:" || key == "Private_Dirty:") m.privateKb += kb;
    }
    if (!any) return std::nullopt;
    return m;
}

double CpuSeconds(const std::vector<pid_t>& pids) {
    double sum = 0;
    for (pid_t p : pids)
        if (auto t = ReadCpu(p)) sum += t->schedSeconds;
    return sum;
}

}  // namespace mx::bench
