#include "platform/process_memory.h"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#if defined(__GLIBC__)
#include <malloc.h>

namespace {

// The allocator's arenas, as malloc_info reports them (one <heap> each).
int arenaCount()
{
    char *text = nullptr;
    size_t size = 0;
    FILE *out = open_memstream(&text, &size);
    if (out == nullptr)
        return -1;
    malloc_info(0, out);
    std::fclose(out);
    int count = 0;
    for (std::string report(text, size); report.find("<heap nr=") != std::string::npos;
         report.erase(0, report.find("<heap nr=") + 1))
        ++count;
    std::free(text);
    return count;
}

// Threads that allocate at the same moment, as a run's TCP sessions do.
void allocateTogether(int threads)
{
    std::barrier start(threads);
    std::vector<std::thread> running;
    for (int i = 0; i < threads; ++i)
        running.emplace_back([&start] {
            start.arrive_and_wait();
            std::vector<void *> blocks;
            for (int n = 0; n < 2000; ++n)
                blocks.push_back(std::malloc(200));
            start.arrive_and_wait();
            for (void *block : blocks)
                std::free(block);
        });
    for (std::thread &thread : running)
        thread.join();
}

} // namespace

// Every thread that allocates while the others do gets an arena of its own
// by default; with the bound, many threads make no more arenas than it
// allows, whatever was made before.
TEST(ProcessMemory, ManyThreadsAllocatingTogetherShareTheBoundedArenas)
{
    limitAllocatorArenas();
    const int before = arenaCount();
    ASSERT_GT(before, 0);
    allocateTogether(16);
    EXPECT_LE(arenaCount(), std::max(before, 2));
    releaseFreeMemory(); // and what they freed may go back at once
}
#endif
