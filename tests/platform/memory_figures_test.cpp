#include "platform/memory_figures.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace mx {
namespace {

TEST(QueryMemory, TheHeapFigureFollowsTheAllocator) {
    // Blocks freed in the middle of the heap stay with the allocator as free space, so the
    // free figure grows by what was given back.
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the sanitizer's allocator keeps its own books; the plain build runs this";
#endif
    constexpr size_t kBlock = 16 * 1024;
    std::vector<std::unique_ptr<char[]>> blocks;
    blocks.reserve(64);
    for (int i = 0; i < 64; ++i) {
        blocks.emplace_back(new char[kBlock]);
        blocks.back()[0] = 1;
    }
    MemoryFigures held = QueryMemory();
    blocks.erase(blocks.begin(), blocks.begin() + 63);  // the last one keeps them off the top
    MemoryFigures freed = QueryMemory();
    EXPECT_GT(held.largestBlock, 0);
    EXPECT_GE(freed.freeHeap, held.freeHeap + static_cast<int64_t>(62 * kBlock));
}

}  // namespace
}  // namespace mx
