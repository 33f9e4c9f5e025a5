#pragma once
// What the sysop's MEM display reports of this process's memory, read from the machine.
#include <cstdint>

namespace mx {

/// Memory figures of this process, in bytes.
struct MemoryFigures {
    /// The largest block the process could still be given: the memory the system reports
    /// available, cut to what is left under the process's cgroup limit when there is one.
    int64_t largestBlock = 0;
    /// Free bytes inside the heap the allocator already holds, where texts are kept.
    int64_t freeHeap = 0;
};

/// The figures now (/proc/meminfo, the cgroup's memory files, the allocator's statistics).
MemoryFigures QueryMemory();

}  // namespace mx
