#include "server/MemoryRelease.h"

#include <malloc.h>

namespace vek::server {

void releaseFreedMemoryPromptly()
{
    // Setting either threshold fixes both: the allocator no longer adapts them to the largest
    // block freed so far.
    mallopt(M_MMAP_THRESHOLD, static_cast<int>(kLargeMemory));
    mallopt(M_TRIM_THRESHOLD, static_cast<int>(kLargeMemory));
}

void giveFreedMemoryBack()
{
    malloc_trim(0);
}

void giveFreedMemoryBackAfter(std::size_t bytes)
{
    if (bytes >= kLargeMemory)
        giveFreedMemoryBack();
}

} // namespace vek::server
