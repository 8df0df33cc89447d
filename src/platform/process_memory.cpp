#include "platform/process_memory.h"

#include <cstdlib> // defines __GLIBC__ with the C library

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace {

// The window thread allocates in the main arena; the workers share these.
// Their allocations are small and short, so they hardly ever wait for the
// lock, while a thread's cache still serves most of them without it.
constexpr int kArenaLimit = 2;

} // namespace

void limitAllocatorArenas()
{
#if defined(__GLIBC__)
    mallopt(M_ARENA_MAX, kArenaLimit);
#endif
}

void releaseFreeMemory()
{
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}
