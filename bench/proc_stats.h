#pragma once
// What the kernel accounts to a process: CPU time and resident memory, read from /proc.
#include <sys/types.h>

#include <optional>
#include <vector>

namespace mx::bench {

struct CpuTime {
    // utime + stime of /proc/<pid>/stat, in clock ticks (10 ms): the kernel scales the two so
    // that they add up to the run time schedstat counts in nanoseconds.
    double statSeconds = 0;
    double schedSeconds = 0;  // time on the CPU, /proc/<pid>/task/*/schedstat (nanoseconds)
    double waitSeconds = 0;   // time runnable but waiting for a CPU (schedstat)
    double slices = 0;        // times it was put on a CPU (schedstat): about its wake-ups
};
/// Empty when the process is gone.
std::optional<CpuTime> ReadCpu(pid_t pid);
/// The time on the CPU (schedstat) of all the processes together; one that is gone adds 0.
double CpuSeconds(const std::vector<pid_t>& pids);

struct Memory {
    double rssKb = 0;      // resident, shared pages counted in full
    double pssKb = 0;      // resident, shared pages divided among their users
    double privateKb = 0;  // Private_Clean + Private_Dirty: what this process alone costs
};
/// From /proc/<pid>/smaps_rollup; empty when the process is gone.
std::optional<Memory> ReadMemory(pid_t pid);

}  // namespace mx::bench
